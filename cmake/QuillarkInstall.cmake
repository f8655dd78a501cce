# What `cmake --install` (and the Debian package) puts where: the programs,
# the freedesktop launcher, the icons, the AppStream metadata, the man pages,
# the release notes and the licence. Paths are relative to
# CMAKE_INSTALL_PREFIX; DESTDIR is honoured by cmake --install itself.

set(_dist ${PROJECT_SOURCE_DIR}/dist)
set(_generated ${PROJECT_BINARY_DIR}/dist)
find_program(GZIP_EXECUTABLE gzip REQUIRED)
file(MAKE_DIRECTORY ${_generated})

# dist/NEWS holds the release notes, newest first; its newest version must be
# the one project() names, or the metadata and the package would disagree.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_dist}/NEWS)
file(STRINGS ${_dist}/NEWS _news_versions REGEX "^Version ")
list(GET _news_versions 0 _newest)
if(NOT _newest STREQUAL "Version ${PROJECT_VERSION}")
  message(FATAL_ERROR "dist/NEWS starts with '${_newest}' but project() says "
    "${PROJECT_VERSION}: add the release notes of ${PROJECT_VERSION} at the top of dist/NEWS")
endif()
# Debian wants the notes as a compressed changelog in its own format; -n keeps
# the file the same from build to build.
include(QuillarkChangelog)
quillark_debian_changelog(${_dist}/NEWS ${_generated}/changelog)
execute_process(COMMAND ${GZIP_EXECUTABLE} -9nf ${_generated}/changelog COMMAND_ERROR_IS_FATAL ANY)

install(TARGETS quillark-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET quillark)
  install(TARGETS quillark RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${_dist}/${QUILLARK_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

  find_program(APPSTREAMCLI_EXECUTABLE appstreamcli)
  if(NOT APPSTREAMCLI_EXECUTABLE)
    message(FATAL_ERROR "appstreamcli is missing: run 'apt-get install -y appstream'")
  endif()
  set(QUILLARK_HOMEPAGE_ELEMENT "")
  if(QUILLARK_HOMEPAGE)
    set(QUILLARK_HOMEPAGE_ELEMENT "  <url type=\"homepage\">${QUILLARK_HOMEPAGE}</url>\n")
  endif()
  set(QUILLARK_SCREENSHOTS_ELEMENT "")
  if(QUILLARK_SOURCE_URL)
    string(CONCAT QUILLARK_SCREENSHOTS_ELEMENT
      "  <screenshots>\n"
      "    <screenshot type=\"default\">\n"
      "      <caption>The server list on the bundled sample data</caption>\n"
      "      <image>${QUILLARK_SOURCE_URL}/docs/screenshots/demo.png</image>\n"
      "    </screenshot>\n"
      "    <screenshot>\n"
      "      <caption>The help tab</caption>\n"
      "      <image>${QUILLARK_SOURCE_URL}/docs/screenshots/help-tab.png</image>\n"
      "    </screenshot>\n"
      "  </screenshots>\n")
  endif()
  set(_metainfo ${_generated}/${QUILLARK_APP_ID}.metainfo.xml)
  configure_file(${_dist}/${QUILLARK_APP_ID}.metainfo.xml.in ${_metainfo}.in @ONLY)
  execute_process(COMMAND ${APPSTREAMCLI_EXECUTABLE} news-to-metainfo --format=text
      ${_dist}/NEWS ${_metainfo}.in ${_metainfo}
    COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${_metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  foreach(size 16 24 32 48 64 128 256)
    install(FILES ${_dist}/icons/${size}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
      RENAME ${QUILLARK_APP_ID}.png)
  endforeach()
  install(FILES ${_dist}/icons/${QUILLARK_APP_ID}.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${_dist}/copyright ${_generated}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The operator's documents: the metrics, a Prometheus scrape configuration and
# a Grafana dashboard.
install(FILES ${PROJECT_SOURCE_DIR}/docs/metrics.md ${PROJECT_SOURCE_DIR}/docs/prometheus.yml
  ${PROJECT_SOURCE_DIR}/docs/grafana-dashboard.json
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The probe service (quillark-cli --serve), installed but not enabled. Its
# ExecStart names the program where this install puts it, which cpack decides
# only when it installs, so the unit is written then. systemd reads system
# units from system folders only, and the unit keeps the service out of every
# home: an install into the installing user's home gets no unit.
install(CODE "
  set(_home \"\$ENV{HOME}\")
  cmake_path(IS_PREFIX _home \"\${CMAKE_INSTALL_PREFIX}\" NORMALIZE _in_home)
  if(_home AND NOT _home STREQUAL \"/\" AND _in_home)
    message(STATUS \"Not installing the probe service: \${CMAKE_INSTALL_PREFIX} is inside \"
      \"\${_home}, where systemd finds no system unit (see the README)\")
  else()
    set(QUILLARK_UNIT_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    configure_file(\"${_dist}/systemd/quillark-probe.service.in\"
      \"${_generated}/quillark-probe.service\" @ONLY)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\" TYPE FILE
      FILES \"${_generated}/quillark-probe.service\")
  endif()
")

# Man pages, written by hand (the options, exit statuses, environment, files
# and examples); tests/install checks that every option --help lists is in
# its page. Compressed as Debian wants them.
if(QUILLARK_MAN_PAGES)
  set(_man_pages)
  foreach(program quillark quillark-cli)
    if(NOT TARGET ${program})
      continue()
    endif()
    set(_page ${PROJECT_BINARY_DIR}/man/${program}.1)
    configure_file(${_dist}/man/${program}.1.in ${_page} @ONLY)
    add_custom_command(OUTPUT ${_page}.gz
      COMMAND ${GZIP_EXECUTABLE} -9nkf ${_page}
      DEPENDS ${_page}
      COMMENT "Compressing the man page of ${program}"
      VERBATIM)
    list(APPEND _man_pages ${_page}.gz)
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${_man_pages})
  install(FILES ${_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
