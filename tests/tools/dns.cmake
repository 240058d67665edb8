# DNS query and DNS cache: record texts, name checks and the cache engine on
# fakes; the engine, verbs and resolver-cache layer against nsd and unbound in
# the namespace harness; the two pages (offscreen, then on Xvfb for pictures).
larkspur_test(dns_format_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DnsFormatTest.cpp
  LIBS larkspur_tools)

add_library(dns_test_servers STATIC ${CMAKE_CURRENT_LIST_DIR}/DnsTestServers.cpp)
target_include_directories(dns_test_servers PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(dns_test_servers PUBLIC larkspur_tools larkspur_testsupport)

larkspur_test(dns_netns_test NETNS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DnsNetnsTest.cpp
  LIBS dns_test_servers)

larkspur_test(dns_pages_test QT NETNS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DnsPagesTest.cpp
  LIBS dns_test_servers larkspur_tools_ui larkspur_netcfg_ui)

add_test(NAME dns_pages_screenshots
  COMMAND ${CMAKE_SOURCE_DIR}/tests/harness/netns-run.sh
          xvfb-run -a -s "-screen 0 1280x800x24" $<TARGET_FILE:dns_pages_test>)
set_tests_properties(dns_pages_screenshots PROPERTIES TIMEOUT 120 LABELS "netns;screenshots" RESOURCE_LOCK xvfb
  ENVIRONMENT "QT_QPA_PLATFORM=xcb;LARKSPUR_SOURCE_DIR=${CMAKE_SOURCE_DIR};LARKSPUR_PROGRAM_DIR=${LARKSPUR_PROGRAM_DIR};LARKSPUR_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots")
