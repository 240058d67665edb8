#pragma once
// The AS column's answers: "AsnBase.dat" of the program folder, read the
// first time a page asks (start-up never pays for it), then searched from
// any thread. A file that is missing or fails its checks leaves the column
// empty and is named once in the diagnostic log.
#include <mutex>
#include <optional>
#include <string>

#include "platform/IpAddress.h"
#include "names/AsnBase.h"

class CAsnDatabase {
public:
    static CAsnDatabase& GetInstance();

    // Where the file is (by default AsnBase.dat of the program folder);
    // read at the next first use.
    void SetPath(std::string path);
    // The answer's name stays valid until the next SetPath.
    std::optional<AsnAnswer> Find(const CIpAddress& address);

private:
    std::mutex m_lock;
    std::string m_path;
    bool m_loaded = false;
    CAsnTable m_table;
};
