# The players' texts as windows/player_texts.cmake writes them, with a report address and
# without, and windows/check_package.cmake held against zips made of them: the zips as they ship
# pass, and zips that would overwrite each other's files, send a player to delete another mod's
# read-me, hold another .asi, lose their Windows line ends or a licence's notice fail, each saying
# why.
#   cmake -DSOURCE=<source folder> -DWORK=<scratch folder> -P player_texts_check.cmake
# A refused address or a failed check ends the cmake that meets it, so each runs in a cmake of
# its own. Status: 0 every case as expected; 1 otherwise.

if(DEFINED CASE_ADDRESS)
  # One case: the read-me written with CASE_ADDRESS into CASE_OUT.
  include(${SOURCE}/windows/player_texts.cmake)
  twinholster_player_texts(twinholster ${SOURCE}/windows/readme.txt.in ${CASE_OUT} 9.9.9
                           "${CASE_ADDRESS}" texts)
  return()
endif()

foreach(required SOURCE WORK)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "player_texts_check.cmake: -D${required}=<folder> is missing")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
include(${SOURCE}/windows/player_texts.cmake)

set(failures 0)
function(verdict case wrong)
  if(wrong STREQUAL "")
    message(STATUS "${case}: as expected")
  else()
    message(SEND_ERROR "player_texts_check.cmake: ${case}: ${wrong}")
    math(EXPR failures "${failures} + 1")
    set(failures ${failures} PARENT_SCOPE)
  endif()
endfunction()

# Both read-mes, with an address and without: each says where to send a report, and no
# placeholder is left.
set(asi_names twinholster twinholster-trace)
set(templates windows/readme.txt.in trace/readme.txt.in)
# A stand-in for zstd's licence, whose notice the recording build's licence carries.
set(notice ${WORK}/notice/LICENSE)
file(WRITE ${notice} "BSD License\n\nFor a compressor the recording is built with\n\nCopyright (c) its authors.\n")
set(notices_twinholster "")
set(notices_twinholster-trace ${notice})
set(address "https://example.org/twinholster/issues?label=game")
set(download_place "where you downloaded twinholster")
foreach(given "${address}" "")
  if(given STREQUAL "")
    set(case no_address)
    set(holds "${download_place}")
    set(lacks "${address}")
  else()
    set(case an_address)
    # As file(READ) gives a text: without the CR of each CR LF, which the zips' check counts.
    set(holds "Send it to\n    ${address}\n")
    set(lacks "${download_place}")
  endif()
  foreach(name template IN ZIP_LISTS asi_names templates)
    twinholster_player_texts(${name} ${SOURCE}/${template} ${WORK}/${case} 9.9.9 "${given}" texts
                             ${notices_${name}})
    file(READ ${WORK}/${case}/${name}-README.txt readme)
    file(READ ${WORK}/${case}/${name}-LICENSE.txt licence)
    string(FIND "${licence}" "For a compressor the recording is built with\n\nCopyright" noticed)
    set(wrong "")
    string(FIND "${readme}" "${holds}" at)
    string(FIND "${readme}" "${lacks}" not_at)
    if(at EQUAL -1)
      set(wrong "${name}-README.txt does not say \"${holds}\"")
    elseif(NOT not_at EQUAL -1)
      set(wrong "${name}-README.txt says \"${lacks}\"")
    elseif(readme MATCHES "@[A-Z_]+@")
      set(wrong "${name}-README.txt keeps a placeholder: ${CMAKE_MATCH_0}")
    elseif(NOT readme MATCHES "twinholster 9\\.9\\.9")
      set(wrong "${name}-README.txt does not give the version")
    elseif(NOT licence MATCHES "^MIT License")
      set(wrong "${name}-LICENSE.txt does not begin with the plugin's own licence")
    elseif(notices_${name} STREQUAL "" AND NOT noticed EQUAL -1)
      set(wrong "${name}-LICENSE.txt carries a notice its .asi is not built under")
    elseif(NOT notices_${name} STREQUAL "" AND noticed EQUAL -1)
      set(wrong "${name}-LICENSE.txt does not carry the notice of ${notice}")
    endif()
    verdict("${case}: ${name}-README.txt" "${wrong}")
  endforeach()
endforeach()

# Addresses that would not print as given: each refused, by the variable's name.
set(refused_cases with_a_space with_a_line_break outside_ascii)
set(with_a_space "https://example.org/our issues")
set(with_a_line_break "https://example.org/\nissues")
set(outside_ascii "https://example.org/problèmes")
foreach(case IN LISTS refused_cases)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${SOURCE} "-DCASE_ADDRESS=${${case}}"
            -DCASE_OUT=${WORK}/${case} -P ${CMAKE_CURRENT_LIST_FILE}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  string(REGEX REPLACE "[ \n]+" " " flat "${output}")
  set(wrong "")
  if(status EQUAL 0)
    set(wrong "the address was taken")
  elseif(NOT flat MATCHES "TWINHOLSTER_REPORT_ADDRESS: .* not one word of printable ASCII")
    set(wrong "refused without naming TWINHOLSTER_REPORT_ADDRESS and why: ${output}")
  elseif(EXISTS ${WORK}/${case}/twinholster-README.txt)
    set(wrong "refused, but a read-me was left")
  endif()
  verdict("refuses an address ${case}" "${wrong}")
endforeach()

# The zips' check. Each case: the files of its two zips (an .asi first, then its texts, each
# taken from the folder of the texts written above, or made as the case says), whether the check
# passes, and what its message must say.
set(built ${WORK}/built)
file(WRITE ${built}/twinholster.asi "the plugin")
file(WRITE ${built}/twinholster-trace.asi "the recording build")
set(texts ${WORK}/an_address)
set(made ${WORK}/made)
file(COPY ${texts}/twinholster-README.txt DESTINATION ${made})
file(RENAME ${made}/twinholster-README.txt ${made}/README.txt)
file(COPY ${texts}/twinholster-trace-README.txt DESTINATION ${made}/trace)
file(RENAME ${made}/trace/twinholster-trace-README.txt ${made}/trace/README.txt)
file(COPY ${texts}/twinholster-LICENSE.txt DESTINATION ${made})
file(RENAME ${made}/twinholster-LICENSE.txt ${made}/LICENSE.txt)
file(READ ${texts}/twinholster-README.txt readme)
string(REPLACE "twinholster-README.txt" "README.txt" readme "${readme}")
file(WRITE ${made}/naming/twinholster-README.txt "${readme}")
string(REPLACE "\r\n" "\n" readme "${readme}")
file(WRITE ${made}/lf/twinholster-README.txt "${readme}")
file(WRITE ${made}/other/twinholster.asi "another plugin")
file(COPY ${texts}/twinholster-LICENSE.txt DESTINATION ${made}/unnoticed)
file(RENAME ${made}/unnoticed/twinholster-LICENSE.txt ${made}/unnoticed/twinholster-trace-LICENSE.txt)

set(zip_cases as_they_ship same_names names_another_read_me another_asi line_feeds no_notice)
set(as_they_ship_plugin ${built}/twinholster.asi ${texts}/twinholster-README.txt
                        ${texts}/twinholster-LICENSE.txt)
set(as_they_ship_recording ${built}/twinholster-trace.asi ${texts}/twinholster-trace-README.txt
                           ${texts}/twinholster-trace-LICENSE.txt)
set(as_they_ship_passes TRUE)
set(as_they_ship_says "extract into one folder with nothing overwritten")

set(same_names_plugin ${built}/twinholster.asi ${made}/README.txt ${made}/LICENSE.txt)
set(same_names_recording ${built}/twinholster-trace.asi ${made}/trace/README.txt
                         ${made}/LICENSE.txt)
set(same_names_passes FALSE)
set(same_names_says "extracted into one folder: README.txt, LICENSE.txt would be overwritten")

set(names_another_read_me_plugin ${built}/twinholster.asi ${made}/naming/twinholster-README.txt
                                 ${texts}/twinholster-LICENSE.txt)
set(names_another_read_me_recording ${as_they_ship_recording})
set(names_another_read_me_passes FALSE)
set(names_another_read_me_says
    "twinholster-README.txt names README.txt, which no zip of twinholster holds")

set(another_asi_plugin ${made}/other/twinholster.asi ${texts}/twinholster-README.txt
                       ${texts}/twinholster-LICENSE.txt)
set(another_asi_recording ${as_they_ship_recording})
set(another_asi_passes FALSE)
set(another_asi_says "its twinholster.asi is not the one in ${built}")

set(line_feeds_plugin ${built}/twinholster.asi ${made}/lf/twinholster-README.txt
                      ${texts}/twinholster-LICENSE.txt)
set(line_feeds_recording ${as_they_ship_recording})
set(line_feeds_passes FALSE)
set(line_feeds_says "twinholster-README.txt has lines that do not end in CR LF")

set(no_notice_plugin ${as_they_ship_plugin})
set(no_notice_recording ${built}/twinholster-trace.asi ${texts}/twinholster-trace-README.txt
                        ${made}/unnoticed/twinholster-trace-LICENSE.txt)
set(no_notice_passes FALSE)
set(no_notice_says "twinholster-trace-LICENSE.txt does not carry the notice of ${notice}")

set(zip_names twinholster-9.9.9-win64.zip twinholster-trace-9.9.9-win64.zip)
set(components plugin recording)
foreach(case IN LISTS zip_cases)
  set(folder ${WORK}/zips/${case})
  set(zips "")
  set(packages "")
  foreach(zip component IN ZIP_LISTS zip_names components)
    set(files "")
    set(names "")
    file(MAKE_DIRECTORY ${folder}/${component})
    foreach(file IN LISTS ${case}_${component})
      get_filename_component(name ${file} NAME)
      file(COPY ${file} DESTINATION ${folder}/${component})
      list(APPEND names ${name})
    endforeach()
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${folder}/${zip} --format=zip ${names}
                    WORKING_DIRECTORY ${folder}/${component} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "player_texts_check.cmake: ${case}: ${zip} could not be made")
    endif()
    list(JOIN names "," names)
    list(APPEND zips "${zip}=${names}")
    list(APPEND packages ${folder}/${zip})
  endforeach()
  execute_process(
    COMMAND ${CMAKE_COMMAND} "-DCPACK_TWINHOLSTER_ZIPS=${zips}" "-DCPACK_PACKAGE_FILES=${packages}"
            -DCPACK_PACKAGE_DIRECTORY=${folder} -DCPACK_TWINHOLSTER_BUILT_IN=${built}
            "-DCPACK_TWINHOLSTER_NOTICES=twinholster-trace=${notice}"
            -P ${SOURCE}/windows/check_package.cmake
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  string(REGEX REPLACE "[ \n]+" " " flat "${output}")
  string(FIND "${flat}" "${${case}_says}" at)
  set(wrong "")
  if(${case}_passes AND NOT status EQUAL 0)
    set(wrong "the check failed: ${output}")
  elseif(NOT ${case}_passes AND status EQUAL 0)
    set(wrong "the check passed: ${output}")
  elseif(at EQUAL -1)
    set(wrong "the check does not say \"${${case}_says}\": ${output}")
  elseif(NOT ${case}_passes AND EXISTS ${folder}/twinholster-9.9.9-win64.zip)
    set(wrong "the check failed, but left its zips")
  endif()
  verdict("the zips ${case}" "${wrong}")
endforeach()

if(failures EQUAL 0)
  message(STATUS "all cases as expected")
endif()
