# The list control's model with the row counts of a busy machine.
if(benchmark_FOUND)
  add_executable(bench_report_model ${CMAKE_CURRENT_LIST_DIR}/ReportModelBench.cpp)
  target_link_libraries(bench_report_model PRIVATE larkspur_controls benchmark::benchmark_main)
endif()
# The record model and its proxy with the same row counts.
if(benchmark_FOUND)
  add_executable(bench_record_model ${CMAKE_CURRENT_LIST_DIR}/RecordModelBench.cpp)
  target_link_libraries(bench_record_model PRIVATE larkspur_controls benchmark::benchmark_main)
endif()
