# Whois.xml of the program folder, built by whois_list_convert from the
# per-TLD files of the npm package whoisserver-world (ISC), which
# scripts/setup.sh installs under .deps/npm.
set(LARKSPUR_WHOIS_TLDS ${LARKSPUR_NPM_MODULES}/whoisserver-world/tlds)
if(EXISTS ${LARKSPUR_WHOIS_TLDS})
  add_custom_command(
    OUTPUT ${LARKSPUR_PROGRAM_DIR}/Whois.xml
    COMMAND whois_list_convert ${LARKSPUR_WHOIS_TLDS} ${LARKSPUR_PROGRAM_DIR}/Whois.xml
    DEPENDS whois_list_convert ${LARKSPUR_NPM_MODULES}/whoisserver-world/package.json
    COMMENT "Whois server list: Whois.xml")
  add_custom_target(whois_data ALL DEPENDS ${LARKSPUR_PROGRAM_DIR}/Whois.xml)
else()
  message(WARNING "whoisserver-world not installed: no Whois.xml (run scripts/setup.sh)")
endif()
