# Soak of the connection monitor: a million connection events on the real
# table in a private namespace, view, rules and log attached; resident memory
# and log lines against events.
add_executable(monitor_soak_bench ${CMAKE_CURRENT_SOURCE_DIR}/MonitorSoakBench.cpp)
target_link_libraries(monitor_soak_bench PRIVATE larkspur_netstat_ui larkspur_testsupport)
target_include_directories(monitor_soak_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tests/netstat)
target_compile_definitions(monitor_soak_bench PRIVATE
  LARKSPUR_NETNS_RUN="${CMAKE_SOURCE_DIR}/tests/harness/netns-run.sh")
