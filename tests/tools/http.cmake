# The HTTP checker's engine on fakes.
larkspur_test(tools_http_checker_test LIBS larkspur_tools
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/HttpCheckerTest.cpp ${CMAKE_CURRENT_LIST_DIR}/HttpFakes.h)
target_include_directories(tools_http_checker_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# The checker on real sockets: nginx, small servers and the real resolver in
# the namespace harness.
larkspur_test(tools_http_netns_test NETNS LIBS larkspur_tools
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/HttpCheckNetnsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/HttpTestSites.h)
target_include_directories(tools_http_netns_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# The page on the fake transport, offscreen.
larkspur_test(tools_http_page_test QT LIBS larkspur_tools_ui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/HttpCheckPageTest.cpp)
target_include_directories(tools_http_page_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# The page against real local sites, on Xvfb; the picture goes to build/screenshots/.
add_executable(tools_http_screenshot ${CMAKE_CURRENT_LIST_DIR}/HttpCheckPageScreenshot.cpp)
target_link_libraries(tools_http_screenshot PRIVATE larkspur_tools_ui larkspur_testsupport Qt6::Test)
target_include_directories(tools_http_screenshot PRIVATE ${CMAKE_CURRENT_LIST_DIR})
set_target_properties(tools_http_screenshot PROPERTIES AUTOMOC ON RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_test(NAME tools_http_screenshots
  COMMAND ${CMAKE_SOURCE_DIR}/tests/harness/netns-run.sh
          xvfb-run -a -s "-screen 0 1280x800x24" $<TARGET_FILE:tools_http_screenshot>)
set_tests_properties(tools_http_screenshots PROPERTIES TIMEOUT 180 LABELS "netns;screenshots" RESOURCE_LOCK xvfb
  ENVIRONMENT "QT_QPA_PLATFORM=xcb;LARKSPUR_SOURCE_DIR=${CMAKE_SOURCE_DIR};LARKSPUR_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots")
add_test(NAME tools_http_screenshots_dark
  COMMAND ${CMAKE_SOURCE_DIR}/tests/harness/netns-run.sh
          xvfb-run -a -s "-screen 0 1280x800x24" $<TARGET_FILE:tools_http_screenshot>)
set_tests_properties(tools_http_screenshots_dark PROPERTIES TIMEOUT 180 LABELS "netns;screenshots" RESOURCE_LOCK xvfb
  ENVIRONMENT "QT_QPA_PLATFORM=xcb;LARKSPUR_SOURCE_DIR=${CMAKE_SOURCE_DIR};LARKSPUR_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots;LARKSPUR_SCREENSHOT_PALETTE=dark")
