/*
 * Opens the publisher's MaxMind DB file and answers country look-ups from it, so that tools can
 * compare the built files against it. Open maps the file and records whether it succeeded,
 * CountryCode needs a successful Open first, and the destructor closes the mapping only when one
 * is open.
 */
#include "names/tools/PublisherDatabase.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

CPublisherDatabase::~CPublisherDatabase() {
    if (m_open) MMDB_close(&m_database);
}

bool CPublisherDatabase::Open(const std::string& path, std::string& error) {
    // Reopening closes the earlier mapping first, so that a second Open does not leak it.
    if (m_open) MMDB_close(&m_database);
    const int status = MMDB_open(path.c_str(), MMDB_MODE_MMAP, &m_database);
    m_open = status == MMDB_SUCCESS;
    if (!m_open) error = path + ": " + MMDB_strerror(status);
    return m_open;
}

std::string CPublisherDatabase::CountryCode(const CIpAddress& address) const {
    // Zeroed first, so that the port and the other fields not set below stay 0.
    sockaddr_storage storage {};
    if (address.IsIpv6()) {
        auto* ipv6 = reinterpret_cast<sockaddr_in6*>(&storage);
        ipv6->sin6_family = AF_INET6;
        std::memcpy(&ipv6->sin6_addr, address.address.data(), 16);
    } else {
        auto* ipv4 = reinterpret_cast<sockaddr_in*>(&storage);
        ipv4->sin_family = AF_INET;
        std::memcpy(&ipv4->sin_addr, address.address.data(), 4);
    }
    int error = MMDB_SUCCESS;
    MMDB_lookup_result_s found =
        MMDB_lookup_sockaddr(const_cast<MMDB_s*>(&m_database), reinterpret_cast<sockaddr*>(&storage), &error);
    // A failed look-up and an address no network holds both give the empty string.
    if (error != MMDB_SUCCESS || !found.found_entry) return {};
    MMDB_entry_data_s code {};
    // Only a present UTF-8 string counts; any other record shape also gives the empty string.
    if (MMDB_get_value(&found.entry, &code, "country_code", nullptr) != MMDB_SUCCESS || !code.has_data ||
        code.type != MMDB_DATA_TYPE_UTF8_STRING)
        return {};
    // The length comes from data_size because libmaxminddb's utf8_string is not NUL-terminated.
    return std::string(code.utf8_string, code.data_size);
}
