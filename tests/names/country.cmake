# Country database: fixture files for each format, and a check of the built
# data files against the source ranges they were made from.
larkspur_test(country_test LIBS larkspur_geodata SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CountryDatabaseTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CountryRangeFileTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IpRangesTest.cpp)
larkspur_test(country_data_test LIBS larkspur_geodata SOURCES ${CMAKE_CURRENT_LIST_DIR}/CountryDataTest.cpp)
target_compile_definitions(country_data_test PRIVATE
  LARKSPUR_GEO_CSV4="${LARKSPUR_GEO_CSV4}" LARKSPUR_GEO_CSV6="${LARKSPUR_GEO_CSV6}"
  LARKSPUR_GEO_MMDB4="${LARKSPUR_GEO_MMDB4}" LARKSPUR_GEO_MMDB6="${LARKSPUR_GEO_MMDB6}")
add_dependencies(country_data_test country_data)
