# Makes a game folder that not even root can write (root ignores permissions, so the folder is
# made immutable), puts twinholster-trace.asi in it, and runs trace_folder_check under Wine to
# see where the recording goes. The folder is made writable again whatever happens.
# cmake -DWINE=<wine64> -DCHATTR=<chattr> -DCHECK=<trace_folder_check.exe>
#       -DPLUGIN=<twinholster-trace.asi> -P <this file>
# The work folder is trace_folders beside the check. Outside CI a machine where the folder
# cannot be made immutable skips those cases and says so; under CI=true the check fails.
cmake_minimum_required(VERSION 3.25)
foreach(variable WINE CHATTR CHECK PLUGIN)
  if(NOT ${variable})
    message(FATAL_ERROR "trace_folder_check.cmake: -D${variable}=... is missing")
  endif()
endforeach()

get_filename_component(here "${CHECK}" DIRECTORY)
set(work_name trace_folders)
set(work "${here}/${work_name}")
set(locked "${work}/locked")

# An earlier run that was killed may have left the folder immutable.
if(EXISTS "${locked}")
  execute_process(COMMAND ${CHATTR} -i "${locked}" OUTPUT_QUIET ERROR_QUIET)
endif()
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${locked}")
file(COPY "${PLUGIN}" DESTINATION "${locked}")

execute_process(COMMAND ${CHATTR} +i "${locked}" RESULT_VARIABLE status
                ERROR_VARIABLE why OUTPUT_QUIET)
set(locked_argument "${work_name}/locked")
set(skipped "")
if(NOT status EQUAL 0)
  string(STRIP "${why}" why)
  set(skipped "${locked}: cannot be made immutable (${why})")
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "${skipped}: the cases of a game folder that cannot be written cannot "
                        "run, and under CI every case must")
  endif()
  set(locked_argument "-")
endif()

execute_process(COMMAND ${WINE} ${CHECK} ${work_name} ${locked_argument} RESULT_VARIABLE status
                OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
if(NOT skipped)
  execute_process(COMMAND ${CHATTR} -i "${locked}" RESULT_VARIABLE unlocked)
  if(NOT unlocked EQUAL 0)
    message(SEND_ERROR "${locked}: cannot be made writable again; run chattr -i on it")
  endif()
endif()

message("${out}${err}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "trace_folder_check ended with status ${status}")
endif()
if(skipped)
  # Matched by the test's SKIP_REGULAR_EXPRESSION.
  message("SKIPPED the unwritable game folder: ${skipped}")
endif()
