# The module definitions cmake/import_library.cmake writes from boundary/host_functions.def: the
# boundary's own rows read in full, and a row in any other form than the one it reads stopping
# the configure with the row named, rather than dropping out of the import library.
#   cmake -DSOURCE=<source folder> -DWORK=<scratch folder> -P import_definitions_check.cmake
# Each case runs in a cmake of its own, since a row that cannot be read ends the cmake that
# reads it. Status: 0 every case as expected; 1 otherwise.

if(DEFINED CASE_DEF)
  # One case: the definition written from CASE_DEF, in CASE_MODE, into CASE_OUT.
  set(PROJECT_SOURCE_DIR ${SOURCE})
  include(${SOURCE}/cmake/import_library.cmake)
  set(TWINHOLSTER_HOST_FUNCTIONS_DEF ${CASE_DEF})
  twinholster_host_def(${CASE_OUT} ${CASE_MODE} "__imp_" standinInstall)
  return()
endif()

foreach(required SOURCE WORK)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "import_definitions_check.cmake: -D${required}=<folder> is missing")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

set(row_a [[TWINHOLSTER_HOST_FUNCTION(first, "?first@@YAXXZ", void, (), (), call)]])
set(row_b [[TWINHOLSTER_HOST_FUNCTION(second, "?second@@YAXK@Z", void, (DWORD wait), (wait), call)]])
set(preamble [[
// TWINHOLSTER_HOST_FUNCTION(name, decorated name, result, parameters, argument names, record)
#ifndef TWINHOLSTER_HOST_FUNCTION
#define TWINHOLSTER_HOST_FUNCTION(name, decorated, result, parameters, arguments, record)
#endif
  // an indented comment: TWINHOLSTER_HOST_FUNCTION(x, "y")
]])

# Each case: its name, its rows (empty: the boundary's own), the mode, whether it is read, and
# a line the definition or the error must hold.
set(cases own_imports own_exports comments_and_defines indented split unquoted)

set(own_imports_rows "")
set(own_imports_mode IMPORTS)
set(own_imports_read TRUE)
set(own_imports_holds "__imp_nativeCall == ?nativeCall@@YAPEA_KXZ")

set(own_exports_rows "")
set(own_exports_mode EXPORTS)
set(own_exports_read TRUE)
set(own_exports_holds "?scriptRegister@@YAXPEAUHINSTANCE__@@P6AXXZ@Z = scriptRegister")

set(comments_and_defines_rows "${preamble}${row_a}\n${row_b}\n")
set(comments_and_defines_mode IMPORTS)
set(comments_and_defines_read TRUE)
set(comments_and_defines_holds
    "EXPORTS\n__imp_first == ?first@@YAXXZ\n__imp_second == ?second@@YAXK@Z\nstandinInstall\n")

set(indented_rows "${preamble}${row_a}\n  ${row_b}\n")
set(indented_mode IMPORTS)
set(indented_read FALSE)
set(indented_holds "a row cmake cannot read")

set(split_rows "${row_a}\nTWINHOLSTER_HOST_FUNCTION(second,\n  \"?second@@YAXK@Z\", void, (), (), call)\n")
set(split_mode EXPORTS)
set(split_read FALSE)
set(split_holds "a row cmake cannot read")

set(unquoted_rows "${row_a}\nTWINHOLSTER_HOST_FUNCTION(second, ?second@@YAXK@Z, void, (), (), call)\n")
set(unquoted_mode IMPORTS)
set(unquoted_read FALSE)
set(unquoted_holds "?second@@YAXK@Z, void")

set(failures 0)
foreach(case IN LISTS cases)
  set(def ${SOURCE}/boundary/host_functions.def)
  if(NOT ${case}_rows STREQUAL "")
    set(def ${WORK}/${case}.rows)
    file(WRITE ${def} "${${case}_rows}")
  endif()
  set(out ${WORK}/${case}.def)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${SOURCE} -DCASE_DEF=${def} -DCASE_OUT=${out}
            -DCASE_MODE=${${case}_mode} -P ${CMAKE_CURRENT_LIST_FILE}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  set(written "")
  if(EXISTS ${out})
    file(READ ${out} written)
  endif()
  set(wrong "")
  if(${case}_read AND NOT status EQUAL 0)
    set(wrong "not read (status ${status}): ${output}")
  elseif(NOT ${case}_read AND status EQUAL 0)
    set(wrong "read, though it should stop the configure; wrote:\n${written}")
  elseif(${case}_read)
    string(FIND "${written}" "${${case}_holds}" at)
    if(at EQUAL -1)
      set(wrong "the definition lacks \"${${case}_holds}\":\n${written}")
    endif()
  else()
    string(REPLACE "\n" " " flat "${output}")
    string(REGEX REPLACE " +" " " flat "${flat}")
    string(FIND "${flat}" "${${case}_holds}" at)
    if(at EQUAL -1 OR EXISTS ${out})
      set(wrong "the error does not say \"${${case}_holds}\", or a definition was left:\n${output}")
    endif()
  endif()
  if(wrong STREQUAL "")
    message(STATUS "${case}: as expected")
  else()
    message(SEND_ERROR "import_definitions_check.cmake: ${case}: ${wrong}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures EQUAL 0)
  message(STATUS "all cases as expected")
endif()
