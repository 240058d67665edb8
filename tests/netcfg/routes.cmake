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

# Both pages and the Network tab of IP Config on the real kernel inside the
# namespace harness, on Xvfb; the pictures go to build/screenshots/.
add_executable(netcfg_pages_screenshot ${CMAKE_CURRENT_LIST_DIR}/PagesScreenshot.cpp)
target_link_libraries(netcfg_pages_screenshot PRIVATE larkspur_netcfg_ui larkspur_testsupport Qt6::Test)
set_target_properties(netcfg_pages_screenshot PROPERTIES AUTOMOC ON RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_include_directories(netcfg_pages_screenshot PRIVATE ${CMAKE_SOURCE_DIR}/tests/tools)
add_test(NAME netcfg_pages_screenshots
  COMMAND ${CMAKE_SOURCE_DIR}/tests/harness/netns-run.sh
          xvfb-run -a -s "-screen 0 1280x800x24" $<TARGET_FILE:netcfg_pages_screenshot>)
set_tests_properties(netcfg_pages_screenshots PROPERTIES TIMEOUT 120 LABELS "netns;screenshots" RESOURCE_LOCK xvfb
  ENVIRONMENT "QT_QPA_PLATFORM=xcb;LARKSPUR_SOURCE_DIR=${CMAKE_SOURCE_DIR};LARKSPUR_PROGRAM_DIR=${LARKSPUR_PROGRAM_DIR};LARKSPUR_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots")
