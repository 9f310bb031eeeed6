# The Debian package: `cpack -G DEB` in the release build (or
# `cmake --workflow --preset package`) writes facetup_<version>_amd64.deb
# with the program and its compressed manual page.
set(CPACK_PACKAGE_NAME facetup)
set(CPACK_PACKAGE_VERSION ${FACETUP_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert exported POV-Ray scenes into raw triangle files")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "FACETUP reads a POV-Ray scene file as the Morrowdraft CAD product exports it\n"
    "and writes a raw triangle file for the meshsmith mesh tool: one line for\n"
    "each object the scene announces, one line for each triangle with its three\n"
    "vertex texts copied exactly as the scene wrote them. It shows its progress\n"
    "on the first three rows of the terminal.")
set(FACETUP_MAINTAINER "FACETUP developers <facetup@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT ${FACETUP_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The dependencies are those of the binary, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
include(CPack)
