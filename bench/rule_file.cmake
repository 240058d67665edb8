# Reading and storing a rule file of many connection rules.
add_executable(rule_file_bench ${CMAKE_CURRENT_SOURCE_DIR}/RuleFileBench.cpp)
target_link_libraries(rule_file_bench PRIVATE larkspur_netstat larkspur_testsupport)
target_include_directories(rule_file_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tests/netstat)
