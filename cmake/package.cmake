# The Debian package: `cpack -G DEB` in the release build (or
# `cmake --workflow --preset package`) writes
# facetup_<version>-<revision>_amd64.deb with the program, its compressed
# manual page, and the copyright file and changelog Debian asks for.
set(CPACK_PACKAGE_NAME facetup)
set(CPACK_PACKAGE_VERSION ${FACETUP_VERSION})
# The package's own revision of that version (its changelog's entries).
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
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

# The copyright file in Debian's machine-readable format, and the package's
# changelog compressed as Debian installs it (no name or time stamp in the
# gzip header, so that two builds give the same package).
set(facetup_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/facetup)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in debian/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in debian/changelog.Debian @ONLY)
add_custom_command(OUTPUT changelog.Debian.gz
  COMMAND ${CMAKE_COMMAND} -E copy debian/changelog.Debian changelog.Debian
  COMMAND gzip -9 -n -f changelog.Debian
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.Debian VERBATIM)
add_custom_target(package_changelog ALL DEPENDS changelog.Debian.gz)
# These and the lintian override are the package's alone (the component
# "debian", which a plain `cmake --install` leaves out): a private install
# below ~/.local wants the program and its manual, not Debian's records.
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/debian/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz
        DESTINATION ${facetup_doc_dir} COMPONENT debian EXCLUDE_FROM_ALL)
# What lintian says of every package not meant for Debian's archive, and why
# that is so here.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME facetup COMPONENT debian EXCLUDE_FROM_ALL)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The dependencies are those of the binary, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
# One package of both components.
set(CPACK_COMPONENTS_ALL program debian)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
include(CPack)
