# The Debian package: `cpack -G DEB` in a configured build tree (scripts/package does it).
# One package holds the window, the command line, the simulated engine's plugin and txt2pdf.
set(CPACK_PACKAGE_NAME ostravelpin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Ostravelpin developers")
set(CPACK_PACKAGE_CONTACT ${OSTRAVELPIN_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "point-of-sale test console for EMV card payments")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Ostravelpin drives a payment engine by hand: fill in merchant and
terminal data and amounts, press one button per transaction kind,
review the XML request, send it over one of five transports and read
the reply back into the console.
.
It works out of the box against its own simulated payment engine, and
comes with ostravelpin-cli, the same console without a window for test
plans run by scripts and CI.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${OSTRAVELPIN_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
include(CPack)

# Installing (and so packaging) builds nothing: scripts/package builds the installed targets
# alone first, so a tree configured with tests and benchmarks need not build them for a package.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
