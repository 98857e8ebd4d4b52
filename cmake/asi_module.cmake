# The one way an .asi is made, for twinholster.asi and twinholster-trace.asi alike: a 64-bit DLL
# for the host's loader with the C++ runtime linked in, stripped, without an export table,
# hardened, with the project's version in its file properties, and the same bytes every build.

# twinholster_add_asi(<target> NAME <file name without .asi> DESCRIPTION <text>
#                     LINK <libraries and import libraries...> [DEPENDS <targets...>])
# DESCRIPTION is what Windows shows as the file's description; the version is the project's.
function(twinholster_add_asi target)
  cmake_parse_arguments(PARSE_ARGV 1 asi "" "NAME;DESCRIPTION" "LINK;DEPENDS")
  if(asi_UNPARSED_ARGUMENTS OR NOT asi_NAME OR NOT asi_DESCRIPTION OR NOT asi_LINK)
    message(FATAL_ERROR "twinholster_add_asi(${target}): needs NAME, DESCRIPTION and LINK")
  endif()
  set(no_export_table ${PROJECT_SOURCE_DIR}/windows/no_export_table.ld)
  # The names the resource script reads.
  set(ASI_NAME ${asi_NAME})
  set(ASI_DESCRIPTION ${asi_DESCRIPTION})
  set(resource ${CMAKE_CURRENT_BINARY_DIR}/${asi_NAME}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/windows/version.rc.in ${resource} @ONLY)

  add_library(${target} MODULE ${resource})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${asi_NAME} PREFIX "" SUFFIX ".asi"
                                             LINK_DEPENDS ${no_export_table})
  if(asi_DEPENDS)
    add_dependencies(${target} ${asi_DEPENDS})
  endif()
  target_link_libraries(${target} PRIVATE ${asi_LINK})
  # mingw exports every global of a DLL unless told otherwise, and ld writes an export table even
  # when it is empty; an .asi has neither. ASLR with high-entropy addresses and no executable
  # data, as Windows expects of a DLL loaded into a game. No time stamp in the header, so that
  # the same source gives the same file and the same checksum.
  target_link_options(
    ${target} PRIVATE ${TWINHOLSTER_STATIC_RUNTIME} -s -Wl,--exclude-all-symbols
    -Wl,-T,${no_export_table} -Wl,--dynamicbase,--nxcompat,--high-entropy-va
    -Wl,--no-insert-timestamp)
endfunction()
