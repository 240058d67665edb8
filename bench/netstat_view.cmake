# User-interface time of the connections view on 40 000 connections with
# 1 % churn per refresh (fake socket table, offscreen).
add_executable(netstat_view_bench ${CMAKE_CURRENT_SOURCE_DIR}/NetstatViewBench.cpp)
target_link_libraries(netstat_view_bench PRIVATE larkspur_netstat_ui larkspur_testsupport)
target_include_directories(netstat_view_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tests/netstat)
