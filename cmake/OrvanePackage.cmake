# `make package` (CPack): one Debian package, orvane, with what runs and what builds against the
# libraries (the Runtime and Development components of cmake/OrvaneInstall.cmake). Its
# dependencies are found by dpkg-shlibdeps from the programs and libraries themselves, beside
# what they load at run time: Qt's platform plugins and its SVG plugins (the icons), and setcap
# (libcap2-bin), which the post-install step runs for the discovery helper.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VENDOR Karst)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Orvane maintainers <orvane@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "manage the networked multi-function printers of a LAN")
set(CPACK_PACKAGE_DESCRIPTION
    "Orvane keeps the list of the copiers, scanners, printers and fax machines of a LAN and shows\n"
    "what each of them is doing. It moves their address books, phone books and scan-to profiles\n"
    "between devices, files, an LDAP directory and the mail client, updates their firmware,\n"
    "adjusts the copier colour profile, finds devices below the IP layer and opens their web\n"
    "pages. orvanectl does the same from a shell, for one device or a fleet, and serves the\n"
    "fleet's states to Prometheus. The package holds the libraries and their C headers too.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL Runtime Development)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
# The install step that gives the helper its capability leaves that to the package.
set(CPACK_CUSTOM_INSTALL_VARIABLES "ORVANE_PACKAGING=1")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcap2-bin, libqt6svg6, qt6-qpa-plugins")
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)

set(ORVANE_PACKAGED_HELPER ${CPACK_PACKAGING_INSTALL_PREFIX}/${ORVANE_INSTALL_HELPER_DIR}/orvane-wirescan-helper)
configure_file(${CMAKE_SOURCE_DIR}/packaging/postinst.in ${CMAKE_BINARY_DIR}/packaging/deb/postinst @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                WORLD_EXECUTE)
# The libraries go to the system's library folder: the loader's cache is renewed by the trigger.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/packaging/deb/postinst ${CMAKE_SOURCE_DIR}/packaging/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
