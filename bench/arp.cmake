# ARP table refresh against `ip -4 neigh show` on 10,000 permanent neighbours
# in a private namespace, steady and at 1 % churn; `--family 6` the same with
# IPv6 neighbours against `ip -6 neigh show`.
add_executable(arp_bench ${CMAKE_CURRENT_SOURCE_DIR}/ArpBench.cpp)
target_link_libraries(arp_bench PRIVATE larkspur_arp)
target_compile_definitions(arp_bench PRIVATE
  LARKSPUR_NETNS_RUN="${CMAKE_SOURCE_DIR}/tests/harness/netns-run.sh")

# User-interface time of the ARP tool on 10,000 neighbours with 1 % churn per
# refresh (fake neighbour table, offscreen).
add_executable(arp_view_bench ${CMAKE_CURRENT_SOURCE_DIR}/ArpViewBench.cpp)
target_link_libraries(arp_view_bench PRIVATE larkspur_arp_ui larkspur_testsupport)
target_include_directories(arp_view_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tests/arp)
