# The documents that go with the installed programs (included from the
# top-level CMakeLists.txt after `installed_programs` is complete):
# - each program's manual page, <program>.1 beside the program's sources,
#   compressed as Debian wants it, so a program added to the list brings its
#   page along;
# - the licence and the change log in the package's documentation folder;
# - the AppStream metadata of the window program, which names every program;
# - the list of the built programs, for the tests that run every one of them.
set(gzip_to sh -c "gzip -9 -n -c \"$1\" > \"$2\"" gzip_to)  # gzip_to IN OUT, no name or time inside
set(man_build_dir ${CMAKE_BINARY_DIR}/man)
file(MAKE_DIRECTORY ${man_build_dir})
set(compressed_man_pages)
foreach(program ${installed_programs})
  get_target_property(program_source_dir ${program} SOURCE_DIR)
  set(page ${program_source_dir}/${program}.1)
  if(NOT EXISTS ${page})
    continue()
  endif()
  set(compressed ${man_build_dir}/${program}.1.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${gzip_to} ${page} ${compressed}
    DEPENDS ${page} VERBATIM)
  list(APPEND compressed_man_pages ${compressed})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${compressed_man_pages})
install(FILES ${compressed_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(changelog ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${gzip_to} ${CMAKE_SOURCE_DIR}/resources/debian/changelog ${changelog}
  DEPENDS ${CMAKE_SOURCE_DIR}/resources/debian/changelog VERBATIM)
add_custom_target(changelog ALL DEPENDS ${changelog})
install(FILES resources/debian/copyright ${changelog}
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})

if(TARGET stagetune)
  set(metainfo_binaries)
  foreach(program ${installed_programs})
    string(APPEND metainfo_binaries "    <binary>${program}</binary>\n")
  endforeach()
  set(metainfo ${CMAKE_BINARY_DIR}/com.brevant.stagetune.metainfo.xml)
  configure_file(${CMAKE_SOURCE_DIR}/resources/com.brevant.stagetune.metainfo.xml.in ${metainfo} @ONLY)
  install(FILES ${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

set(program_files)
foreach(program ${installed_programs})
  list(APPEND program_files "$<TARGET_FILE:${program}>")
endforeach()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/installed-programs.txt
  CONTENT "$<JOIN:${program_files},\n>\n")
if(TARGET app_programs_test)
  add_dependencies(app_programs_test ${installed_programs})
endif()
