# The IP Config engine (interfaces, adapters, network parameters) on a fake
# link table; the same on the real kernel inside the namespace harness.
larkspur_test(netcfg_ipconfig_test LIBS larkspur_netcfg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/IpConfigTest.cpp ${CMAKE_CURRENT_LIST_DIR}/IpConfigFakes.h)
target_include_directories(netcfg_ipconfig_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
larkspur_test(netcfg_ipconfig_netns_test NETNS LIBS larkspur_netcfg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/IpConfigNetnsTest.cpp)
# The Network, Interface and Adapters tabs offscreen on the fake.
larkspur_test(netcfg_ipconfig_pages_test QT LIBS larkspur_netcfg_ui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/IpConfigPagesTest.cpp)
target_include_directories(netcfg_ipconfig_pages_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
set_property(TEST netcfg_ipconfig_pages_test APPEND PROPERTY ENVIRONMENT
  "LARKSPUR_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots")
# MAC address reading and change, the adapter switch library's retries and
# the DHCP lease files, without the kernel; then link state and address on
# veth links of the namespace harness, compared with `ip -j link`.
larkspur_test(netcfg_adapter_change_test LIBS larkspur_netcfg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AdapterChangeTest.cpp)
target_include_directories(netcfg_adapter_change_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
larkspur_test(netcfg_adapter_change_netns_test NETNS LIBS larkspur_netcfg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AdapterChangeNetnsTest.cpp)
# The external-address query: bodies and failures on a fake GET, then
# against nginx and a silent listener in the namespace harness, found
# through its hosts file, with the `network` report verb.
larkspur_test(netcfg_external_address_test LIBS larkspur_netcfg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ExternalAddressTest.cpp)
larkspur_test(netcfg_external_address_netns_test NETNS LIBS larkspur_netcfg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ExternalAddressNetnsTest.cpp)
target_include_directories(netcfg_external_address_netns_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/tools)
# A real DHCP server (dnsmasq) and client (dhcpcd) in namespaces of the
# test's own; the Adapters data shows the lease, Renew and Release run dhcpcd.
larkspur_test(netcfg_dhcp_netns_test NETNS LIBS larkspur_netcfg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DhcpNetnsTest.cpp)
