# The AS data: the CSV reader and the AsnBase.dat format on fixtures
# (damaged files refused whole), and the built file against its source.
larkspur_test(asn_test LIBS larkspur_asndata SOURCES ${CMAKE_CURRENT_LIST_DIR}/AsnBaseTest.cpp)
larkspur_test(asn_data_test LIBS larkspur_asndata SOURCES ${CMAKE_CURRENT_LIST_DIR}/AsnDataTest.cpp)
target_compile_definitions(asn_data_test PRIVATE
  LARKSPUR_ASN_CSV4="${LARKSPUR_ASN_CSV4}" LARKSPUR_ASN_CSV6="${LARKSPUR_ASN_CSV6}"
  LARKSPUR_ASN_BASE="${LARKSPUR_PROGRAM_DIR}/AsnBase.dat")
add_dependencies(asn_data_test country_data)
