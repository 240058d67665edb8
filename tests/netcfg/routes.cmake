# The routing table and statistics engines on fake tables; the same on the
# real kernel inside the namespace harness (veth links, routes, loopback traffic).
larkspur_test(netcfg_routes_test LIBS larkspur_netcfg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RoutesTest.cpp ${CMAKE_CURRENT_LIST_DIR}/StatisticsTest.cpp)
larkspur_test(netcfg_routes_netns_test NETNS LIBS larkspur_netcfg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RoutesNetnsTest.cpp)
larkspur_test(netcfg_statistics_netns_test NETNS LIBS larkspur_netcfg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/StatisticsNetnsTest.cpp)
larkspur_test(netcfg_pages_test QT LIBS larkspur_netcfg_ui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PagesTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RouteFakes.h)
target_include_directories(netcfg_pages_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
