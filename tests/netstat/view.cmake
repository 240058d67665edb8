larkspur_test(netstat_view_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConnectPageTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ViewFakes.h
  LIBS larkspur_netstat_ui)
target_include_directories(netstat_view_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# The page on the real tables inside the namespace harness, on Xvfb; the
# pictures go to build/screenshots/.
add_executable(netstat_view_screenshot ${CMAKE_CURRENT_LIST_DIR}/ConnectPageScreenshot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NamespaceListeners.cpp)
target_link_libraries(netstat_view_screenshot PRIVATE larkspur_netstat_ui country larkspur_testsupport Qt6::Test)
set_target_properties(netstat_view_screenshot PROPERTIES AUTOMOC ON RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_test(NAME netstat_view_screenshots
  COMMAND ${CMAKE_SOURCE_DIR}/tests/harness/netns-run.sh
          xvfb-run -a -s "-screen 0 1280x800x24" $<TARGET_FILE:netstat_view_screenshot>)
set_tests_properties(netstat_view_screenshots PROPERTIES TIMEOUT 120 LABELS "netns;screenshots" RESOURCE_LOCK xvfb
  ENVIRONMENT "QT_QPA_PLATFORM=xcb;LARKSPUR_SOURCE_DIR=${CMAKE_SOURCE_DIR};LARKSPUR_PROGRAM_DIR=${LARKSPUR_PROGRAM_DIR};LARKSPUR_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots")
# The connection list again on a dark desktop palette (-dark.png).
add_test(NAME netstat_view_screenshots_dark
  COMMAND ${CMAKE_SOURCE_DIR}/tests/harness/netns-run.sh
          xvfb-run -a -s "-screen 0 1280x800x24" $<TARGET_FILE:netstat_view_screenshot>
          connectionsWithHostNamesAndThePropertyBar)
set_tests_properties(netstat_view_screenshots_dark PROPERTIES TIMEOUT 120 LABELS "netns;screenshots" RESOURCE_LOCK xvfb
  ENVIRONMENT "QT_QPA_PLATFORM=xcb;LARKSPUR_SOURCE_DIR=${CMAKE_SOURCE_DIR};LARKSPUR_PROGRAM_DIR=${LARKSPUR_PROGRAM_DIR};LARKSPUR_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots;LARKSPUR_SCREENSHOT_PALETTE=dark")

# The process-name cache on real processes and the desktop icon index.
larkspur_test(netstat_view_helpers_test LIBS larkspur_netstat_ui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ViewHelpersTest.cpp)
