# The ARP table engine on a fake neighbour source; the neighbour layer, the
# engine and the `arp` verb on the real kernel inside the namespace harness
# (a veth pair into a peer namespace).
larkspur_test(arp_table_test LIBS larkspur_arp
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ArpTableTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ArpFormTest.cpp)
larkspur_test(arp_netns_test NETNS LIBS larkspur_arp
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ArpNetnsTest.cpp)
# IPv6 neighbours on the real kernel: every state against `ip -j -6 neigh`,
# set and delete, a spoofed neighbour advertisement against a Restore rule.
larkspur_test(arp_neighbour6_netns_test NETNS LIBS larkspur_arp
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ArpNeighbour6NetnsTest.cpp)
# The ARP log's lines and day files on an injected clock.
larkspur_test(arp_log_test LIBS larkspur_arp
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ArpLogTest.cpp)
# ARP rules and their actions on the fake source; the rule file's section.
larkspur_test(arp_rules_test LIBS larkspur_arp
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ArpRulesTest.cpp)
# The ARP tool's pages offscreen on the fake source.
larkspur_test(arp_page_test QT LIBS larkspur_arp_ui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ArpPageTest.cpp)

# The ARP tool on the real kernel inside the namespace harness, on Xvfb; the
# pictures go to build/screenshots/.
add_executable(arp_screenshot ${CMAKE_CURRENT_LIST_DIR}/ArpScreenshot.cpp)
target_link_libraries(arp_screenshot PRIVATE larkspur_arp_ui larkspur_testsupport Qt6::Test)
set_target_properties(arp_screenshot PROPERTIES AUTOMOC ON RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_test(NAME arp_screenshots
  COMMAND ${CMAKE_SOURCE_DIR}/tests/harness/netns-run.sh
          xvfb-run -a -s "-screen 0 1280x800x24" $<TARGET_FILE:arp_screenshot>)
set_tests_properties(arp_screenshots PROPERTIES TIMEOUT 120 LABELS "netns;screenshots" RESOURCE_LOCK xvfb
  ENVIRONMENT "QT_QPA_PLATFORM=xcb;LARKSPUR_SOURCE_DIR=${CMAKE_SOURCE_DIR};LARKSPUR_PROGRAM_DIR=${LARKSPUR_PROGRAM_DIR};LARKSPUR_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots")
add_test(NAME arp_screenshots_dark
  COMMAND ${CMAKE_SOURCE_DIR}/tests/harness/netns-run.sh
          xvfb-run -a -s "-screen 0 1280x800x24" $<TARGET_FILE:arp_screenshot>)
set_tests_properties(arp_screenshots_dark PROPERTIES TIMEOUT 120 LABELS "netns;screenshots" RESOURCE_LOCK xvfb
  ENVIRONMENT "QT_QPA_PLATFORM=xcb;LARKSPUR_SOURCE_DIR=${CMAKE_SOURCE_DIR};LARKSPUR_PROGRAM_DIR=${LARKSPUR_PROGRAM_DIR};LARKSPUR_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots;LARKSPUR_SCREENSHOT_PALETTE=dark")
