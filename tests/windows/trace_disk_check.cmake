# The disks twinholster-trace.asi may meet, made for trace_disk_check under Wine: a game folder
# on a small tmpfs that the recording fills, one made read-only and one removed while a run
# records (the check asks, on its standard output, and the helper below does it), and one the
# game exits from without unloading the plugin. A tmpfs is mounted, and an immutable folder made,
# only by root; elsewhere those cases are skipped and the test says so, and under CI=true it fails.
# cmake -DWINE=<wine64> -DCHATTR=<chattr> -DCHECK=<trace_disk_check.exe>
#       -DPLUGIN=<twinholster-trace.asi> -DSCENARIO=<town.json> -P <this file>
cmake_minimum_required(VERSION 3.25)
foreach(variable WINE CHATTR CHECK PLUGIN SCENARIO)
  if(NOT ${variable})
    message(FATAL_ERROR "trace_disk_check.cmake: -D${variable}=... is missing")
  endif()
endforeach()

get_filename_component(here "${CHECK}" DIRECTORY)
set(work_name trace_disks)
set(work "${here}/${work_name}")

# What an earlier run that was killed may have left: a mount, an immutable folder.
function(clean_up)
  execute_process(COMMAND umount "${work}/full" OUTPUT_QUIET ERROR_QUIET)
  execute_process(COMMAND ${CHATTR} -i "${work}/locked" OUTPUT_QUIET ERROR_QUIET)
  execute_process(COMMAND chmod -R u+w "${work}" OUTPUT_QUIET ERROR_QUIET)
  file(REMOVE_RECURSE "${work}")
endfunction()
clean_up()
foreach(folder full locked vanished exited)
  file(MAKE_DIRECTORY "${work}/${folder}")
endforeach()

set(skipped "")
file(SIZE "${PLUGIN}" plugin_size)
# Room for the .asi and 64 KiB, far less than the run's recording takes.
math(EXPR room "${plugin_size} + 65536")
execute_process(COMMAND mount -t tmpfs -o size=${room} tmpfs "${work}/full" RESULT_VARIABLE mounted
                ERROR_VARIABLE why OUTPUT_QUIET)
if(NOT mounted EQUAL 0)
  string(STRIP "${why}" why)
  set(skipped "a full disk cannot be made here (mount: ${why})")
endif()
execute_process(COMMAND ${CHATTR} +i "${work}/locked" RESULT_VARIABLE lockable OUTPUT_QUIET
                ERROR_QUIET)
execute_process(COMMAND ${CHATTR} -i "${work}/locked" OUTPUT_QUIET ERROR_QUIET)
if(NOT lockable EQUAL 0)
  set(skipped "${skipped} a folder cannot be made immutable here (chattr)")
endif()
if(skipped)
  clean_up()
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "${skipped}: the disk cases cannot run, and under CI every case must")
  endif()
  message("SKIPPED the disk cases: ${skipped}")
  return()
endif()
foreach(folder full locked vanished exited)
  file(COPY "${PLUGIN}" DESTINATION "${work}/${folder}")
endforeach()

set(ENV{LC_ALL} C.UTF-8)
# The helper does what the check asks of the folders while the run goes on.
execute_process(COMMAND ${WINE} ${CHECK} run ${work_name} ${SCENARIO}
                COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/trace_disk_helper.sh ${work} ${CHATTR}
                RESULTS_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 600)
execute_process(COMMAND ${WINE} ${CHECK} exit ${work_name} RESULT_VARIABLE exit_status
                OUTPUT_VARIABLE exit_out ERROR_VARIABLE exit_err TIMEOUT 120)
execute_process(COMMAND ${WINE} ${CHECK} exited ${work_name} RESULT_VARIABLE exited_status
                OUTPUT_VARIABLE exited_out ERROR_VARIABLE exited_err TIMEOUT 120)
clean_up()

message("${out}${err}${exit_out}${exit_err}${exited_out}${exited_err}")
list(GET status 0 run_status)
list(GET status 1 helper_status)
if(NOT run_status EQUAL 0 OR NOT helper_status EQUAL 0 OR NOT exit_status EQUAL 0 OR
   NOT exited_status EQUAL 0)
  message(FATAL_ERROR "trace_disk_check ended with status ${status}, ${exit_status}, "
                      "${exited_status}")
endif()
# Wine can end a crashed program with status 0: each check passed only if it says so.
if(NOT out MATCHES "all checks passed" OR NOT exited_out MATCHES "all checks passed")
  message(FATAL_ERROR "trace_disk_check did not finish its checks")
endif()
