# Makes a game folder that cannot be written, not even by root (root ignores permissions, so the
# folder is made immutable; for other users its permissions do), puts twinholster-trace.asi in
# it, and runs trace_folder_check under Wine to see where the recording goes. The folder is made
# writable again whatever happens.
# cmake -DWINE=<wine64> -DCHATTR=<chattr> -DCHECK=<trace_folder_check.exe>
#       -DPLUGIN=<twinholster-trace.asi> -P <this file>
# The work folder is trace_folders beside the check. Outside CI, where the folder cannot be made
# unwritable, those cases are skipped and the test says so; under CI=true the check fails.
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

# An earlier run that was killed may have left the folder unwritable.
if(EXISTS "${locked}")
  execute_process(COMMAND ${CHATTR} -i "${locked}" OUTPUT_QUIET ERROR_QUIET)
  execute_process(COMMAND chmod u+w "${locked}" OUTPUT_QUIET ERROR_QUIET)
endif()
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${locked}")
file(COPY "${PLUGIN}" DESTINATION "${locked}")

# Immutable for root; for anyone else taking away the write permission is enough.
set(unlock "")
execute_process(COMMAND ${CHATTR} +i "${locked}" RESULT_VARIABLE status
                ERROR_VARIABLE why OUTPUT_QUIET)
if(status EQUAL 0)
  set(unlock ${CHATTR} -i "${locked}")
else()
  string(STRIP "${why}" why)
  file(CHMOD "${locked}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_EXECUTE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E touch "${locked}/probe" RESULT_VARIABLE writable
                  OUTPUT_QUIET ERROR_QUIET)
  if(writable EQUAL 0)
    file(REMOVE "${locked}/probe")
    file(CHMOD "${locked}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  else()
    set(unlock chmod u+w "${locked}")
  endif()
endif()
set(locked_argument "${work_name}/locked")
set(skipped "")
if(NOT unlock)
  set(skipped "${locked}: cannot be made unwritable (chattr: ${why}; and its permissions do not \
stop this user)")
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "${skipped}: the cases of a game folder that cannot be written cannot "
                        "run, and under CI every case must")
  endif()
  set(locked_argument "-")
endif()

# Wine keeps Windows' UTF-16 names as Unix names in the locale's encoding: only a UTF-8 locale
# holds every name the check makes, whatever locale the caller has.
set(ENV{LC_ALL} C.UTF-8)
execute_process(COMMAND ${WINE} ${CHECK} ${work_name} ${locked_argument} RESULT_VARIABLE status
                OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
if(unlock)
  execute_process(COMMAND ${unlock} RESULT_VARIABLE unlocked)
  if(NOT unlocked EQUAL 0)
    list(JOIN unlock " " shown)
    message(SEND_ERROR "${locked}: cannot be made writable again; run ${shown}")
  endif()
endif()

message("${out}${err}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "trace_folder_check ended with status ${status}")
endif()
# Wine can end a crashed program with status 0: the check passed only if it says so. (A pattern
# the test must match would pass it whatever this script says after, a folder left locked too.)
if(NOT out MATCHES "all checks passed")
  message(FATAL_ERROR "trace_folder_check did not finish its checks")
endif()
if(skipped)
  # Matched by the test's SKIP_REGULAR_EXPRESSION.
  message("SKIPPED the unwritable game folder: ${skipped}")
endif()
