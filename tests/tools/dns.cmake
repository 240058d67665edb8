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
