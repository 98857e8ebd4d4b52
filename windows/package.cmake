# The two zips players download, twinholster-<version>-win64.zip and
# twinholster-trace-<version>-win64.zip, made by CPack when tools/package runs it. Each holds its
# .asi, its read-me and the licence at its root, so that extracting it into the game's folder
# puts the .asi where the host's loader looks; each text is named for its .asi, so that both zips
# extract into one folder with nothing overwritten. windows/check_package.cmake checks both.
include(${PROJECT_SOURCE_DIR}/windows/player_texts.cmake)

set(TWINHOLSTER_REPORT_ADDRESS "" CACHE STRING
    "Where players send a problem report (a web page or a mail address), printed in both \
read-mes; empty: they are told to send it where they downloaded the plugin")

set(package_texts ${CMAKE_BINARY_DIR}/package-texts)
set(zips "")
foreach(component plugin recording)
  if(component STREQUAL "plugin")
    set(asi twinholster_asi)
    set(name twinholster)
    set(template ${PROJECT_SOURCE_DIR}/windows/readme.txt.in)
    set(notices "")
  else()
    set(asi twinholster_trace_asi)
    set(name twinholster-trace)
    set(template ${PROJECT_SOURCE_DIR}/trace/readme.txt.in)
    # The recording is compressed by zstd, whose BSD licence asks for its notice.
    set(notices ${TWINHOLSTER_ZSTD_LICENSE})
  endif()
  twinholster_player_texts(${name} ${template} ${package_texts} ${PROJECT_VERSION}
                           "${TWINHOLSTER_REPORT_ADDRESS}" texts ${notices})
  install(TARGETS ${asi} LIBRARY DESTINATION . COMPONENT ${component})
  install(FILES ${texts} DESTINATION . COMPONENT ${component})
  set(files ${name}.asi)
  foreach(text IN LISTS texts)
    get_filename_component(text ${text} NAME)
    list(APPEND files ${text})
  endforeach()
  list(JOIN files "," files)
  set(zip ${name}-${PROJECT_VERSION}-win64)
  string(TOUPPER ${component} upper)
  set(CPACK_ARCHIVE_${upper}_FILE_NAME ${zip})
  list(APPEND zips "${zip}.zip=${files}")
endforeach()

set(CPACK_GENERATOR ZIP)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL plugin recording)
# No folder around the files.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)
# What the check holds the zips against: each zip's name and the files at its root, its .asi
# first, which must be the very file built here.
set(CPACK_TWINHOLSTER_ZIPS ${zips})
set(CPACK_TWINHOLSTER_BUILT_IN ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
# And the licences whose notices each zip's licence must carry, by its .asi's name.
set(CPACK_TWINHOLSTER_NOTICES "twinholster-trace=${TWINHOLSTER_ZSTD_LICENSE}")
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/windows/check_package.cmake)
include(CPack)
