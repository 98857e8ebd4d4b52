# An import library made from a committed .def at build time: a target of that name, and the
# library's path in <name>_FILE.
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
