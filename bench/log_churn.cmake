# Resident memory of the connection log with logging on under churn
# (100 000 lines through the log tab, offscreen).
add_executable(log_churn_bench ${CMAKE_CURRENT_SOURCE_DIR}/LogChurnBench.cpp)
target_link_libraries(log_churn_bench PRIVATE larkspur_netstat_ui larkspur_testsupport)
target_include_directories(log_churn_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
