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
