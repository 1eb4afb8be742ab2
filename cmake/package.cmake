# The Debian package `stagetune` (scripts/package builds it). CPack's DEB
# generator packs exactly what the install rules install, so a program, a
# manual page or a library added to them is in the package without a second
# list to keep in step; dpkg-shlibdeps computes the dependencies from the
# binaries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
# The packager's own address goes here (-DSTAGETUNE_PACKAGE_MAINTAINER=...).
set(STAGETUNE_PACKAGE_MAINTAINER "stagetune developers <stagetune@example.org>"
  CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT ${STAGETUNE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "motion-controller board set-up for video measuring machines")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "stagetune configures, tests, tunes and diagnoses the motion-controller board
of a video measuring machine: the board's parameters in physical units,
parameter files, test moves, auto-home, zoom and turrets, lamps, joystick and
trackball, encoders, motors, the touch probe, software fences, GPIO and the
board's status.
.
The package comes with a simulated board behind the same driver interface,
the simulated lamp controller and zoom box, and the log viewer brvlog, so
every feature can be tried without the machine. Free software under the GNU
GPL, version 3 or later.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
