# ARP table refresh against `ip -4 neigh show` on 10,000 permanent neighbours
# in a private namespace, steady and at 1 % churn.
add_executable(arp_bench ${CMAKE_CURRENT_SOURCE_DIR}/ArpBench.cpp)
target_link_libraries(arp_bench PRIVATE larkspur_arp)
target_compile_definitions(arp_bench PRIVATE
  LARKSPUR_NETNS_RUN="${CMAKE_SOURCE_DIR}/tests/harness/netns-run.sh")
