# startup_bench: launch to the first painted NetStat page against a bare Qt
# window, in a private namespace under xvfb-run. Run by hand:
#   build/bench/startup_bench [--runs 10]
add_executable(bare_window ${CMAKE_CURRENT_LIST_DIR}/BareWindow.cpp)
target_link_libraries(bare_window PRIVATE Qt6::Widgets)
add_executable(startup_bench ${CMAKE_CURRENT_LIST_DIR}/StartupBench.cpp)
target_include_directories(startup_bench PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(startup_bench PRIVATE
  LARKSPUR_NETNS_RUN="${CMAKE_SOURCE_DIR}/tests/harness/netns-run.sh"
  LARKSPUR_PROGRAM_DIR="${LARKSPUR_PROGRAM_DIR}"
  LARKSPUR_BARE_WINDOW="${CMAKE_BINARY_DIR}/bench/bare_window")
add_dependencies(startup_bench bare_window larkspur country_data)
