# The two zips players download, twinholster-<version>-win64.zip and
# twinholster-trace-<version>-win64.zip, made by CPack when tools/package runs it. Each holds its
# .asi, its read-me and the licence at its root, so that extracting it into the game's folder
# puts the .asi where the host's loader looks; windows/check_package.cmake checks both.

# The texts with Windows line ends, which every Notepad shows as lines.
set(package_texts ${CMAKE_BINARY_DIR}/package-texts)
configure_file(${PROJECT_SOURCE_DIR}/windows/readme.txt.in ${package_texts}/plugin/README.txt
               @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/trace/readme.txt.in ${package_texts}/recording/README.txt
               @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${package_texts}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)

foreach(component plugin recording)
  if(component STREQUAL "plugin")
    set(asi twinholster_asi)
  else()
    set(asi twinholster_trace_asi)
  endif()
  install(TARGETS ${asi} LIBRARY DESTINATION . COMPONENT ${component})
  install(FILES ${package_texts}/${component}/README.txt ${package_texts}/LICENSE.txt
          DESTINATION . COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR ZIP)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL plugin recording)
# No folder around the files.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_ARCHIVE_PLUGIN_FILE_NAME twinholster-${PROJECT_VERSION}-win64)
set(CPACK_ARCHIVE_RECORDING_FILE_NAME twinholster-trace-${PROJECT_VERSION}-win64)
# What the check holds the zips against: each zip's name and its .asi, which must be the very
# file built here.
set(CPACK_TWINHOLSTER_ZIPS "twinholster-${PROJECT_VERSION}-win64.zip=twinholster.asi"
                           "twinholster-trace-${PROJECT_VERSION}-win64.zip=twinholster-trace.asi")
set(CPACK_TWINHOLSTER_BUILT_IN ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/windows/check_package.cmake)
include(CPack)
