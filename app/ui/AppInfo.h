#pragma once
// The program's title as the window caption, the tray tip and the crash
// report show it.
inline constexpr const char* kAppTitle = "Larkspur Portable 3.5";
inline constexpr const char* kAppName = "Larkspur";
inline constexpr const char* kAppVersion = "3.5.0";
// Credit for the IP-to-country and AS data shipped with the program.
inline constexpr const char* kCountryDataCredit =
    "IP-to-country data: ip-location-db geo-whois-asn-country by sapics, from RIR data "
    "published by the NRO (nro.net), CC BY 4.0. AS numbers and names: ip-location-db asn by "
    "sapics, from RouteViews (routeviews.org), DB-IP (db-ip.com) and the NRO, CC BY 4.0. "
    "Country names: ISO 3166 via iso-codes. Flags: famfamfam.com by Mark James (public domain).";
