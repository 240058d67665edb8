#pragma once
// Numbers of the language strings (see app/Language.h). A number is the
// position of a defining line in the language files, counted from 100, so
// these constants and the line order of data/Language/*.rc change together.
//
// Numbers 779 and up give a string of their own to texts that would otherwise
// share a number with an unrelated text:
//   779 country database cannot be opened  (101 is the "About" system-menu item)
//   780 prefix of the interface switch / MAC change failure box
//                                           (103 is the sockets start-up failure)
//   781 ARP log writer thread failure, second part (108 + 781; the connection
//       log uses 109 + 110)
//   782 "OK" of the ARP Advanced and Change MAC dialogs     (118 is options "Help")
//   783 "Cancel" of the ARP Advanced and Change MAC dialogs (119 is options "OK")
//   784 Network page label above the DNS server list
//                                           (392 is the network parameters report title)
#include <cstdint>

namespace ids {

inline constexpr uint32_t IDS_LANGUAGE_NAME = 100;
inline constexpr uint32_t IDS_SYSMENU_ABOUT = 101;
inline constexpr uint32_t IDS_SOCKETS_INIT_FAILED = 103;
inline constexpr uint32_t IDS_LOG_THREAD_FAILED = 109;
inline constexpr uint32_t IDS_LOG_THREAD_FAILED_CONNECT = 110;
inline constexpr uint32_t IDS_ARP_LOG_THREAD_FAILED = 108;
inline constexpr uint32_t IDS_OPTIONS_HELP_BUTTON = 118;
inline constexpr uint32_t IDS_OPTIONS_OK_BUTTON = 119;
inline constexpr uint32_t IDS_OPTIONS_CANCEL_BUTTON = 120;
inline constexpr uint32_t IDS_REPORT_NETWORK_PARAMS = 392;

inline constexpr uint32_t IDS_COUNTRY_DB_OPEN_FAILED = 779;
inline constexpr uint32_t IDS_ADAPTER_CHANGE_FAILED = 780;
inline constexpr uint32_t IDS_ARP_LOG_THREAD_FAILED_2 = 781;
inline constexpr uint32_t IDS_DIALOG_OK_BUTTON = 782;
inline constexpr uint32_t IDS_DIALOG_CANCEL_BUTTON = 783;
inline constexpr uint32_t IDS_DNS_SERVERS_LABEL = 784;

// Highest number the language files define.
inline constexpr uint32_t IDS_LAST = 784;

}  // namespace ids
