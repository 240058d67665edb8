# Formatting a report of one long text (a whois answer) in every format.
add_executable(report_format_bench ${CMAKE_CURRENT_SOURCE_DIR}/ReportFormatBench.cpp)
target_link_libraries(report_format_bench PRIVATE larkspur_app)
