# Echo requests on loopback, no delay, on both socket paths, against the
# system's ping (iputils) in the same private namespace.
add_executable(ping_bench ${CMAKE_CURRENT_SOURCE_DIR}/PingBench.cpp)
target_link_libraries(ping_bench PRIVATE larkspur_tools)
target_compile_definitions(ping_bench PRIVATE
  LARKSPUR_NETNS_RUN="${CMAKE_SOURCE_DIR}/tests/harness/netns-run.sh")
