# The texts of a players' zip: its read-me and the licence, each named for the zip's .asi
# (twinholster-README.txt beside twinholster.asi), so that both zips extract into one folder with
# nothing overwritten; in Windows line ends, which every Notepad shows as lines. Included by
# windows/package.cmake, and by the test of these texts.

set(twinholster_source_root ${CMAKE_CURRENT_LIST_DIR}/..)

# The words that tell a player where to send a report: the address the build was given, or, with
# none, the place the plugin was downloaded from. An address is printed as given, so it must be
# one word of printable ASCII that any Notepad shows as it is.
function(twinholster_report_where address out)
  if(address STREQUAL "")
    set(where "  Send it where you downloaded twinholster: on the page you got its zip from.")
  elseif(NOT address MATCHES "^[!-~]+$")
    message(FATAL_ERROR "TWINHOLSTER_REPORT_ADDRESS: '${address}': not one word of printable \
ASCII (no space, no line break, no letter outside ASCII); it is printed as given in the read-mes")
  else()
    # configure_file gives the template's lines Windows line ends, but not the lines of a value.
    set(where "  Send it to\r\n    ${address}")
  endif()
  set(${out} "${where}" PARENT_SCOPE)
endfunction()

# twinholster_player_texts(<asi name> <read-me template> <folder> <version> <report address>
#                          <out> [<notice>...])
# Writes <folder>/<asi name>-README.txt from the template and <folder>/<asi name>-LICENSE.txt,
# and sets <out> to the two files. The template reads @PROJECT_VERSION@ and @REPORT_WHERE@. Each
# notice is the licence of code the .asi is built with (zstd's, in the recording build), which
# the licence file carries after the plugin's own, as that licence asks of a binary.
function(twinholster_player_texts name template folder version address out)
  twinholster_report_where("${address}" REPORT_WHERE)
  set(PROJECT_VERSION ${version})
  set(readme ${folder}/${name}-README.txt)
  set(licence ${folder}/${name}-LICENSE.txt)
  configure_file(${template} ${readme} @ONLY NEWLINE_STYLE CRLF)
  file(READ ${twinholster_source_root}/LICENSE text)
  foreach(notice IN LISTS ARGN)
    file(READ ${notice} notice_text)
    string(APPEND text "\n\n${name}.asi is built with the following code, under its own licence:\n\n"
           "${notice_text}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${notice})
  endforeach()
  file(CONFIGURE OUTPUT ${licence} CONTENT "${text}" NEWLINE_STYLE CRLF)
  set(${out} ${readme} ${licence} PARENT_SCOPE)
endfunction()
