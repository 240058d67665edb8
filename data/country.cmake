# Country data files of the program folder:
# - Countries.dat from the ISO 3166-1 list of the iso-codes package;
# - GeoBase.dat and GeoBase6.dat built by geobase_convert from the IP location
#   ranges of the npm package @ip-location-db/geo-whois-asn-country, which
#   scripts/setup.sh installs under .deps/npm (CC BY 4.0, see README "Data");
# - GeoBase.idx built from those two by geobase_index.
set(LARKSPUR_ISO_3166_JSON /usr/share/iso-codes/json/iso_3166-1.json
    CACHE FILEPATH "ISO 3166-1 list of the iso-codes package")
set(LARKSPUR_NPM_MODULES ${CMAKE_SOURCE_DIR}/.deps/npm/node_modules
    CACHE PATH "Where scripts/setup.sh installs the npm data packages")
set(LARKSPUR_GEO_CSV_DIR ${LARKSPUR_NPM_MODULES}/@ip-location-db/geo-whois-asn-country)
set(LARKSPUR_GEO_CSV4 ${LARKSPUR_GEO_CSV_DIR}/geo-whois-asn-country-ipv4.csv CACHE INTERNAL "")
set(LARKSPUR_GEO_CSV6 ${LARKSPUR_GEO_CSV_DIR}/geo-whois-asn-country-ipv6.csv CACHE INTERNAL "")
# AS numbers and names of the npm package @ip-location-db/asn (CC BY 4.0),
# built into AsnBase.dat for the AS column of ping and trace.
set(LARKSPUR_ASN_CSV_DIR ${LARKSPUR_NPM_MODULES}/@ip-location-db/asn)
set(LARKSPUR_ASN_CSV4 ${LARKSPUR_ASN_CSV_DIR}/asn-ipv4-num.csv CACHE INTERNAL "")
set(LARKSPUR_ASN_CSV6 ${LARKSPUR_ASN_CSV_DIR}/asn-ipv6-num.csv CACHE INTERNAL "")
# The publisher's own databases of the same release: the check compares with them.
set(LARKSPUR_GEO_MMDB_DIR ${LARKSPUR_NPM_MODULES}/@ip-location-db/geo-whois-asn-country-mmdb)
set(LARKSPUR_GEO_MMDB4 ${LARKSPUR_GEO_MMDB_DIR}/geo-whois-asn-country-ipv4.mmdb CACHE INTERNAL "")
set(LARKSPUR_GEO_MMDB6 ${LARKSPUR_GEO_MMDB_DIR}/geo-whois-asn-country-ipv6.mmdb CACHE INTERNAL "")

set(country_outputs "")
if(EXISTS ${LARKSPUR_ISO_3166_JSON})
  add_custom_command(
    OUTPUT ${LARKSPUR_PROGRAM_DIR}/Countries.dat
    COMMAND ${CMAKE_COMMAND} -DINPUT=${LARKSPUR_ISO_3166_JSON}
            -DOUTPUT=${LARKSPUR_PROGRAM_DIR}/Countries.dat -P ${CMAKE_CURRENT_LIST_DIR}/country/make-countries.cmake
    DEPENDS ${LARKSPUR_ISO_3166_JSON} ${CMAKE_CURRENT_LIST_DIR}/country/make-countries.cmake
    COMMENT "Country names: Countries.dat")
  list(APPEND country_outputs ${LARKSPUR_PROGRAM_DIR}/Countries.dat)
else()
  message(WARNING "iso-codes not installed: no Countries.dat (run scripts/setup.sh)")
endif()

if(EXISTS ${LARKSPUR_GEO_CSV4} AND EXISTS ${LARKSPUR_GEO_CSV6})
  add_custom_command(
    OUTPUT ${LARKSPUR_PROGRAM_DIR}/GeoBase.dat ${LARKSPUR_PROGRAM_DIR}/GeoBase6.dat
    COMMAND geobase_convert ${LARKSPUR_GEO_CSV4} ${LARKSPUR_GEO_CSV6}
            ${LARKSPUR_PROGRAM_DIR}/GeoBase.dat ${LARKSPUR_PROGRAM_DIR}/GeoBase6.dat
    DEPENDS geobase_convert ${LARKSPUR_GEO_CSV4} ${LARKSPUR_GEO_CSV6}
    COMMENT "IP country prefixes: GeoBase.dat, GeoBase6.dat")
  list(APPEND country_outputs ${LARKSPUR_PROGRAM_DIR}/GeoBase.dat ${LARKSPUR_PROGRAM_DIR}/GeoBase6.dat)
  # The same prefixes as one flat file of sorted ranges that the program maps
  # at start-up instead of building its look-up trees.
  add_custom_command(
    OUTPUT ${LARKSPUR_PROGRAM_DIR}/GeoBase.idx
    COMMAND geobase_index ${LARKSPUR_PROGRAM_DIR}/GeoBase.dat ${LARKSPUR_PROGRAM_DIR}/GeoBase6.dat
            ${LARKSPUR_PROGRAM_DIR}/GeoBase.idx
    DEPENDS geobase_index ${LARKSPUR_PROGRAM_DIR}/GeoBase.dat ${LARKSPUR_PROGRAM_DIR}/GeoBase6.dat
    COMMENT "IP country ranges: GeoBase.idx")
  list(APPEND country_outputs ${LARKSPUR_PROGRAM_DIR}/GeoBase.idx)
else()
  message(WARNING "IP location data not installed: no GeoBase.dat/GeoBase6.dat (run scripts/setup.sh)")
endif()

if(EXISTS ${LARKSPUR_ASN_CSV4} AND EXISTS ${LARKSPUR_ASN_CSV6})
  add_custom_command(
    OUTPUT ${LARKSPUR_PROGRAM_DIR}/AsnBase.dat
    COMMAND asnbase_convert ${LARKSPUR_ASN_CSV4} ${LARKSPUR_ASN_CSV6} ${LARKSPUR_PROGRAM_DIR}/AsnBase.dat
    DEPENDS asnbase_convert ${LARKSPUR_ASN_CSV4} ${LARKSPUR_ASN_CSV6}
    COMMENT "AS numbers and names: AsnBase.dat")
  list(APPEND country_outputs ${LARKSPUR_PROGRAM_DIR}/AsnBase.dat)
else()
  message(WARNING "AS data not installed: no AsnBase.dat (run scripts/setup.sh)")
endif()

add_custom_target(country_data ALL DEPENDS ${country_outputs})
