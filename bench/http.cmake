# HTTP checker: checks per second and resident memory over 10,000 checks
# against nginx in a private namespace.
add_executable(http_check_bench ${CMAKE_CURRENT_SOURCE_DIR}/HttpCheckBench.cpp)
target_link_libraries(http_check_bench PRIVATE larkspur_tools larkspur_testsupport)
target_include_directories(http_check_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/tools)
target_compile_definitions(http_check_bench PRIVATE
  LARKSPUR_NETNS_RUN="${CMAKE_SOURCE_DIR}/tests/harness/netns-run.sh"
  LARKSPUR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
