# `cpack -G DEB` (make package): a Debian package of what QuillarkInstall.cmake
# installs, with dependencies computed from the binaries by dpkg-shlibdeps, a
# postinst that grants the ICMP right the way ping gets it, and maintainer
# scripts that treat the probe service as Debian's service packages do.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillark)
set(CPACK_PACKAGE_VENDOR "The Quillark developers")
set(CPACK_PACKAGE_CONTACT "${QUILLARK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
  "Quillark lists every server region of League of Legends' mainland-China
service with its host, IPv4 address, measured round-trip time, advertised
state and location, coloured by state. A window (quillark) and a headless
table, TSV or JSON printer and Prometheus probe (quillark-cli), with a
systemd service for the probe that is installed but not enabled.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUILLARK_MAINTAINER}")
if(QUILLARK_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QUILLARK_HOMEPAGE}")
endif()
# The maintainer scripts register, stop and purge the service with
# deb-systemd-helper and deb-systemd-invoke; shlibdeps adds the libraries.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "init-system-helpers (>= 1.54~)")
# setcap for the postinst; a CJK font, or every Chinese character is a box;
# ping and traceroute for the row menu's commands.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libcap2-bin, fonts-wqy-microhei, iputils-ping, traceroute")

set(QUILLARK_BINDIR ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR})
configure_file(${PROJECT_SOURCE_DIR}/dist/debian/postinst.in
  ${PROJECT_BINARY_DIR}/dist/debian/postinst @ONLY)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/dist/debian/postinst
  ${PROJECT_SOURCE_DIR}/dist/debian/prerm ${PROJECT_SOURCE_DIR}/dist/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
