# The Debian package: `cpack -G DEB` in the build folder writes krscommondialog_<version>_<arch>.deb
# with everything `cmake --install` puts into a prefix, under /usr. Its run-time dependencies are
# computed by dpkg-shlibdeps from the libraries the binaries link; listed by hand is only what no
# binary links: the font the dialogs are laid out for (with another sans-serif font captions are
# cut off), the font fontconfig gives for "Sans Serif", the default font of the edited text
# (without it that is Liberation Mono), and, suggested, a CJK font for the East Asian editor.

# Beside what the targets install: the README and the examples a host developer or script writer
# starts from (the host example builds against the installed package as it stands).
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION ${CMAKE_INSTALL_DOCDIR} FILES_MATCHING
    PATTERN *.png)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/host DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/scripts
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples USE_SOURCE_PERMISSIONS)

set(CPACK_PACKAGE_NAME krscommondialog)
set(CPACK_PACKAGE_VENDOR "Telmark GmbH")
set(CPACK_PACKAGE_CONTACT "KRSCommonDialog maintainers <krscommondialog@telmark.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "${PROJECT_DESCRIPTION}: index text and date/time dialogs, pickers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The modal dialogs with which project engineers of the Korvana
process-visualisation system edit and pick the texts its run-time screens
show: an index text editor with live preview, parameter list and placeholder
builder, a date/time pattern editor, and pickers for items, index texts and
several items over a project database.
.
The package holds the shared libraries with their headers, CMake packages and
pkg-config files, the selection-control and text-box components, a sample
project database, and krsdlg, which opens the dialogs from shell scripts and
renders previews.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Packages built against the libraries depend on this version or a later one.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS fonts-wqy-microhei)
include(CPack)
