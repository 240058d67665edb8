#pragma once
// The IP location publisher's own database (MaxMind DB format, read with
// libmaxminddb), used only to check that the files we build answer as it
// does. Each record holds the two-letter "country_code".
#include <maxminddb.h>

#include <string>

#include "platform/IpAddress.h"

class CPublisherDatabase {
public:
    CPublisherDatabase() = default;
    ~CPublisherDatabase();
    CPublisherDatabase(const CPublisherDatabase&) = delete;
    CPublisherDatabase& operator=(const CPublisherDatabase&) = delete;

    // False with a reason when the file cannot be opened or read.
    bool Open(const std::string& path, std::string& error);
    // The code of the network holding the address, or "" when none does.
    std::string CountryCode(const CIpAddress& address) const;

private:
    MMDB_s m_database {};
    bool m_open = false;
};
