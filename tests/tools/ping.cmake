# Ping and trace route: packet reading, statistics and the run loops on a
# scripted engine; the sockets and the runs on a routed topology of network
# namespaces (host, router, target; IPv4 and IPv6) made by the test.
larkspur_test(tools_ping_test LIBS larkspur_tools SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/IcmpPacketTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ProbeRunTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FakeIcmpEcho.h)
target_include_directories(tools_ping_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
larkspur_test(tools_ping_netns_test NETNS LIBS larkspur_tools SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/IcmpNetnsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RoutedTopology.cpp ${CMAKE_CURRENT_LIST_DIR}/RoutedTopology.h)
target_include_directories(tools_ping_netns_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(tools_ping_netns_test PRIVATE HELPER_PATH="$<TARGET_FILE:larkspur-helper>")
add_dependencies(tools_ping_netns_test larkspur-helper)
larkspur_test(tools_ping_page_test QT LIBS larkspur_tools_ui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ProbePageTest.cpp ${CMAKE_CURRENT_LIST_DIR}/FakeIcmpEcho.h)
target_include_directories(tools_ping_page_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
larkspur_test(tools_icmp_fuzz_sample_test LIBS larkspur_tools SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/FuzzIcmpReplyTest.cpp ${CMAKE_SOURCE_DIR}/tools/fuzz/FuzzIcmpReply.cpp)

# The two pages after a run on a real X server inside the namespace harness;
# the pictures go to build/screenshots/.
add_executable(tools_ping_screenshot ${CMAKE_CURRENT_LIST_DIR}/ProbePageScreenshot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RoutedTopology.cpp)
target_include_directories(tools_ping_screenshot PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tools_ping_screenshot PRIVATE larkspur_tools_ui country larkspur_testsupport Qt6::Test)
set_target_properties(tools_ping_screenshot PROPERTIES AUTOMOC ON RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_test(NAME tools_ping_screenshots
  COMMAND ${CMAKE_SOURCE_DIR}/tests/harness/netns-run.sh
          xvfb-run -a -s "-screen 0 1280x800x24" $<TARGET_FILE:tools_ping_screenshot>)
set_tests_properties(tools_ping_screenshots PROPERTIES TIMEOUT 120 LABELS "netns;screenshots" RESOURCE_LOCK xvfb
  ENVIRONMENT "QT_QPA_PLATFORM=xcb;LARKSPUR_SOURCE_DIR=${CMAKE_SOURCE_DIR};LARKSPUR_PROGRAM_DIR=${LARKSPUR_PROGRAM_DIR};LARKSPUR_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots")
add_test(NAME tools_ping_screenshots_dark
  COMMAND ${CMAKE_SOURCE_DIR}/tests/harness/netns-run.sh
          xvfb-run -a -s "-screen 0 1280x800x24" $<TARGET_FILE:tools_ping_screenshot>)
set_tests_properties(tools_ping_screenshots_dark PROPERTIES TIMEOUT 120 LABELS "netns;screenshots" RESOURCE_LOCK xvfb
  ENVIRONMENT "QT_QPA_PLATFORM=xcb;LARKSPUR_SOURCE_DIR=${CMAKE_SOURCE_DIR};LARKSPUR_PROGRAM_DIR=${LARKSPUR_PROGRAM_DIR};LARKSPUR_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots;LARKSPUR_SCREENSHOT_PALETTE=dark")
