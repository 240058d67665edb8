# Route engine refresh against `ip -4|-6 route show table main` on 10,000 routes of each family
# in a private namespace.
add_executable(route_bench ${CMAKE_CURRENT_SOURCE_DIR}/RouteBench.cpp)
target_link_libraries(route_bench PRIVATE larkspur_netcfg)
target_compile_definitions(route_bench PRIVATE
  LARKSPUR_NETNS_RUN="${CMAKE_SOURCE_DIR}/tests/harness/netns-run.sh")
