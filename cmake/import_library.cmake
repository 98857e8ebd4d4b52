# The host's import definitions, written from the boundary's rows (boundary/host_functions.def)
# at configure time, and import libraries made from them at build time.

set(TWINHOLSTER_HOST_FUNCTIONS_DEF ${PROJECT_SOURCE_DIR}/boundary/host_functions.def)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TWINHOLSTER_HOST_FUNCTIONS_DEF})

# Writes a module definition for ScriptHookRDR2.dll with one line per host function:
#   IMPORTS: "<prefix><name> == <decorated>", a name the caller links against bound to the export
#   EXPORTS: "<decorated> = <name>", the export bound to the stand-in's plain function
# and any further plain exports after them.
function(twinholster_host_def file mode prefix)
  # Every line that names the macro, but for its #define and the comments: a row written in any
  # other form than the one read here stops the configure rather than drop out of the table.
  file(STRINGS ${TWINHOLSTER_HOST_FUNCTIONS_DEF} lines REGEX "TWINHOLSTER_HOST_FUNCTION\\(")
  set(text "; Made from boundary/host_functions.def by cmake/import_library.cmake.\n")
  string(APPEND text "LIBRARY \"ScriptHookRDR2.dll\"\nEXPORTS\n")
  foreach(row IN LISTS lines)
    if(row MATCHES "^[ \t]*(#|//)")
      continue()
    endif()
    if(NOT row MATCHES "^TWINHOLSTER_HOST_FUNCTION\\(([A-Za-z0-9_]+), \"([^\"]+)\"")
      message(FATAL_ERROR "boundary/host_functions.def: a row cmake cannot read: ${row}")
    endif()
    if(mode STREQUAL "IMPORTS")
      string(APPEND text "${prefix}${CMAKE_MATCH_1} == ${CMAKE_MATCH_2}\n")
    else()
      string(APPEND text "${CMAKE_MATCH_2} = ${CMAKE_MATCH_1}\n")
    endif()
  endforeach()
  foreach(extra IN LISTS ARGN)
    string(APPEND text "${extra}\n")
  endforeach()
  # Written as it stands (decorated names are full of @), and replaced only when it changed, so
  # that the import libraries made from it are not made again for nothing.
  file(WRITE ${file}.new "${text}")
  configure_file(${file}.new ${file} COPYONLY)
  file(REMOVE ${file}.new)
endfunction()

# An import library made from a module definition at build time: a target of that name, and
# the library's path in <name>_FILE.
function(twinholster_import_library name def)
  if(NOT CMAKE_DLLTOOL)
    message(FATAL_ERROR "no dlltool for this toolchain: ${def} cannot be made an import library")
  endif()
  set(library ${CMAKE_CURRENT_BINARY_DIR}/lib${name}.a)
  add_custom_command(
    OUTPUT ${library}
    COMMAND ${CMAKE_DLLTOOL} --machine i386:x86-64 --input-def ${def} --output-lib ${library}
    DEPENDS ${def}
    VERBATIM)
  add_custom_target(${name} DEPENDS ${library})
  set(${name}_FILE ${library} PARENT_SCOPE)
endfunction()
