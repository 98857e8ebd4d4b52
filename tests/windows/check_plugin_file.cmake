# Reads the built twinholster.asi as Windows would and fails on any import but the host's nine and
# Windows' own, an export table, wrong machine or flags, symbols left in, or a wrong version.
# cmake -DOBJDUMP=... -DWINDRES=... -DPLUGIN=... -DVERSION=... -DDESCRIPTION=... -P <this file>
# A variant such as twinholster-trace.asi adds -DORIGINAL_FILENAME=<its name>, and
# -DREFERENCE=<twinholster.asi> -DEXTRA_IMPORTS=<dll:function,...>: then it may import from Windows
# nothing but what the reference imports and those functions.
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED ORIGINAL_FILENAME)
  set(ORIGINAL_FILENAME "twinholster.asi")
endif()

# The decorated names of the host's nine functions, written out beside this file independently
# of the .def the import library is made from, so that a slip there fails this check.
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/host_exports.txt" host_functions REGEX "^[^#]")
list(LENGTH host_functions listed)
if(NOT listed EQUAL 9)
  message(FATAL_ERROR "${CMAKE_CURRENT_LIST_DIR}/host_exports.txt: ${listed} names, not the host's 9")
endif()
set(host_library "scripthookrdr2.dll")
# DLLs every Windows has; lower case, as DLL names are compared.
set(system_libraries "kernel32.dll" "msvcrt.dll")

set(failures 0)
macro(fail message)
  message(SEND_ERROR "${message}")
  math(EXPR failures "${failures} + 1")
endmacro()

execute_process(COMMAND ${OBJDUMP} -p ${PLUGIN} OUTPUT_VARIABLE headers RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objdump cannot read ${PLUGIN}")
endif()

# Machine and format.
if(NOT headers MATCHES "file format pei-x86-64\n")
  fail("not a PE file for x86-64")
endif()
if(NOT headers MATCHES "\nMagic\t+020b\t\\(PE32\\+\\)\n")
  fail("not PE32+")
endif()

# File characteristics: a DLL, stripped of symbols and debugging information.
string(REGEX MATCH "\nCharacteristics [^\n]*\n(\t[^\n]+\n)*" characteristics "${headers}")
foreach(flag "DLL" "symbols stripped" "debugging information removed")
  if(NOT characteristics MATCHES "\t${flag}\n")
    fail("characteristics lack '${flag}'")
  endif()
endforeach()

# DLL characteristics: relocatable anywhere, no executable data.
string(REGEX MATCH "\nDllCharacteristics[^\n]*\n(\t+[A-Z_]+\n)*" dll_characteristics "${headers}")
foreach(flag DYNAMIC_BASE NX_COMPAT HIGH_ENTROPY_VA)
  if(NOT dll_characteristics MATCHES "\t${flag}\n")
    fail("DllCharacteristics lack ${flag}")
  endif()
endforeach()

# No export table at all: the export directory is empty.
if(NOT headers MATCHES "\nEntry 0 0+ 0+ Export Directory")
  fail("the export directory is not empty")
endif()
if(headers MATCHES "There is an export table")
  fail("the file has an export table")
endif()

# Imports, library by library, as "library:name" with the library in lower case, and the lines
# that could not be read (by ordinal?). Brackets would split CMake lists; objdump's lines hold
# none that matter, so they are taken out first.
function(read_imports headers out_libraries out_imports out_unreadable)
  string(REGEX REPLACE "[][;]" "" listing "${headers}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(library "")
  set(libraries "")
  set(imports "")
  set(unreadable "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^\tDLL Name: (.+)$")
      string(TOLOWER "${CMAKE_MATCH_1}" library)
      list(APPEND libraries "${library}")
    elseif(library STREQUAL "" OR line MATCHES "^\tvma: ")
    elseif(line MATCHES "^\t[0-9a-f]+\t +[0-9]+  (.+)$")
      list(APPEND imports "${library}:${CMAKE_MATCH_1}")
    elseif(line STREQUAL "")
      set(library "")
    else()
      list(APPEND unreadable "from ${library}: '${line}'")
    endif()
  endforeach()
  set(${out_libraries} "${libraries}" PARENT_SCOPE)
  set(${out_imports} "${imports}" PARENT_SCOPE)
  set(${out_unreadable} "${unreadable}" PARENT_SCOPE)
endfunction()

read_imports("${headers}" libraries imports unreadable)
foreach(line IN LISTS unreadable)
  fail("unreadable import ${line}")
endforeach()
set(host_imports "")
foreach(import IN LISTS imports)
  if(import MATCHES "^${host_library}:(.+)$")
    list(APPEND host_imports "${CMAKE_MATCH_1}")
  endif()
endforeach()

if(NOT host_library IN_LIST libraries)
  fail("nothing is imported from ScriptHookRDR2.dll")
endif()
foreach(name IN LISTS host_imports)
  if(NOT name IN_LIST host_functions)
    fail("imports ${name} from ScriptHookRDR2.dll, which is not one of the host's functions")
  endif()
endforeach()
foreach(name IN LISTS host_functions)
  list(FIND host_imports "${name}" found)
  if(found EQUAL -1)
    fail("does not import ${name} from ScriptHookRDR2.dll")
  endif()
endforeach()
list(LENGTH host_imports count)
if(NOT count EQUAL 9)
  fail("imports ${count} names from ScriptHookRDR2.dll, not 9")
endif()
foreach(other IN LISTS libraries)
  if(NOT other STREQUAL host_library AND NOT other IN_LIST system_libraries
     AND NOT other MATCHES "^api-ms-win-")
    fail("imports from ${other}, which is not part of Windows")
  endif()
endforeach()

if(DEFINED REFERENCE)
  execute_process(COMMAND ${OBJDUMP} -p ${REFERENCE} OUTPUT_VARIABLE reference_headers
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "objdump cannot read ${REFERENCE}")
  endif()
  read_imports("${reference_headers}" reference_libraries reference_imports reference_unreadable)
  string(REPLACE "," ";" extra_imports "${EXTRA_IMPORTS}")
  get_filename_component(reference_name "${REFERENCE}" NAME)
  foreach(import IN LISTS imports)
    if(NOT import MATCHES "^${host_library}:" AND NOT import IN_LIST reference_imports
       AND NOT import IN_LIST extra_imports)
      fail("imports ${import}, which neither ${reference_name} nor the allowed extras import")
    endif()
  endforeach()
endif()

# The version resource: what the file's properties show.
execute_process(COMMAND ${WINDRES} --input ${PLUGIN} --input-format coff --output-format rc
                OUTPUT_VARIABLE resources RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  fail("windres cannot read the resources")
endif()
string(REPLACE "." ", " version_numbers "${VERSION}")
foreach(expected
        "\n1 VERSIONINFO\n"
        " FILEVERSION ${version_numbers}, 0\n"
        " PRODUCTVERSION ${version_numbers}, 0\n"
        " FILETYPE 0x2\n"
        "VALUE \"ProductName\", \"twinholster\"\n"
        "VALUE \"FileDescription\", \"${DESCRIPTION}\"\n"
        "VALUE \"FileVersion\", \"${VERSION}\"\n"
        "VALUE \"ProductVersion\", \"${VERSION}\"\n"
        "VALUE \"OriginalFilename\", \"${ORIGINAL_FILENAME}\"\n")
  string(FIND "${resources}" "${expected}" at)
  if(at EQUAL -1)
    string(STRIP "${expected}" shown)
    fail("the version resource lacks ${shown}")
  endif()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${PLUGIN}: ${failures} problem(s)")
endif()
message(STATUS "${PLUGIN}: imports, exports, machine, flags and version resource as required")
