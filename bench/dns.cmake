# DNS query engine against dig on a batch file: 1,000 mixed queries to nsd
# serving the test zone in a private namespace.
add_executable(dns_bench ${CMAKE_CURRENT_SOURCE_DIR}/DnsQueryBench.cpp
  ${CMAKE_SOURCE_DIR}/tests/tools/DnsTestServers.cpp)
target_include_directories(dns_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/tools ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(dns_bench PRIVATE larkspur_tools larkspur_testsupport)
target_compile_definitions(dns_bench PRIVATE
  LARKSPUR_NETNS_RUN="${CMAKE_SOURCE_DIR}/tests/harness/netns-run.sh"
  LARKSPUR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
