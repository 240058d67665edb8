# country_bench: speed and memory of the country database on the full data,
# against libmaxminddb on the MMDB build of the same ranges. Run by hand:
#   build/bench/country_bench
pkg_check_modules(MAXMINDDB QUIET IMPORTED_TARGET libmaxminddb)
if(benchmark_FOUND AND MAXMINDDB_FOUND)
  add_executable(country_bench ${CMAKE_CURRENT_LIST_DIR}/CountryBench.cpp)
  target_link_libraries(country_bench PRIVATE larkspur_geodata benchmark::benchmark PkgConfig::MAXMINDDB)
  target_compile_definitions(country_bench PRIVATE
    LARKSPUR_PROGRAM_DIR="${LARKSPUR_PROGRAM_DIR}" LARKSPUR_NPM_MODULES="${LARKSPUR_NPM_MODULES}")
  set_target_properties(country_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  add_dependencies(country_bench country_data)
else()
  message(STATUS "country_bench not built: needs Google Benchmark and libmaxminddb")
endif()
