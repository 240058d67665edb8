# The Debian package: `cmake --build build --target package` writes
# build/larkspur_<version>_<arch>.deb from the install rules.
#
# Its dependencies are the run-time packages of the libraries the program
# links (found by dpkg-shlibdeps: Qt, tinyxml2, ldns, libmnl, curl, canberra
# ... of scripts/packages.txt) plus what it loads or runs without linking.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME larkspur)
set(CPACK_PACKAGE_VENDOR "The Larkspur developers")
set(CPACK_PACKAGE_CONTACT "The Larkspur developers <larkspur@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "TCP/IP toolkit with a live connection monitor")
set(CPACK_PACKAGE_DESCRIPTION
    "Connections with their owning processes, TCP/IP statistics, IP configuration, routing table, ARP cache, DNS queries and resolver cache, ping, trace route, whois and an HTTP checker in one window, with monitors that run user rules, daily CSV logs, HTML reports and command-line reports.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://larkspur.example.org/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, not linked: the window's platform plugin, SVG icons,
# image formats; pkexec for the privileged helper; Qt's own translations
# for its file dialogs in the chosen language.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6, qt6-image-formats-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec | policykit-1, iputils-ping, traceroute, qt6-translations-l10n")
include(CPack)
