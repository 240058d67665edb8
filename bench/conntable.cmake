# Connection table refresh against the bare sock_diag dump, ss and netstat,
# on tens of thousands of loopback connections in a private namespace.
add_executable(conntable_bench ${CMAKE_CURRENT_SOURCE_DIR}/ConnTableBench.cpp)
target_link_libraries(conntable_bench PRIVATE larkspur_netstat)
target_compile_definitions(conntable_bench PRIVATE
  LARKSPUR_NETNS_RUN="${CMAKE_SOURCE_DIR}/tests/harness/netns-run.sh")
