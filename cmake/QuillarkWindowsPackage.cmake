# make package-windows (`cpack -G ZIP` in the windows build):
# quillark-VERSION-windows-x86_64.zip with quillark-cli.exe, the licence, a
# README and the manual as text, in one folder.
install(TARGETS quillark-cli RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
install(FILES ${PROJECT_SOURCE_DIR}/dist/windows/README.txt DESTINATION .)

# The man page rendered as plain UTF-8 text (no overstrikes or escapes).
find_program(QUILLARK_GROFF groff)
if(QUILLARK_GROFF)
  set(_page ${PROJECT_BINARY_DIR}/man/quillark-cli.1)
  set(_manual ${PROJECT_BINARY_DIR}/quillark-cli-manual.txt)
  configure_file(${PROJECT_SOURCE_DIR}/dist/man/quillark-cli.1.in ${_page} @ONLY)
  add_custom_command(OUTPUT ${_manual}
    COMMAND ${QUILLARK_GROFF} -man -Tutf8 -P-cbou -rLL=78n ${_page} > ${_manual}
    DEPENDS ${_page}
    COMMENT "Rendering the manual of quillark-cli as text"
    VERBATIM)
  add_custom_target(windows_manual ALL DEPENDS ${_manual})
  install(FILES ${_manual} DESTINATION .)
else()
  message(WARNING "groff is missing: the Windows package has no manual (apt-get install groff)")
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME quillark)
set(CPACK_PACKAGE_FILE_NAME quillark-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
