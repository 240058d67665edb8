/*
 * Keeps one lazily loaded AS table for the process behind a mutex. SetPath drops the table, and
 * the next Find loads it, then searches it; the lock is held through the load, so other callers
 * wait for it.
 */
#include "names/AsnDatabase.h"

#include <fstream>
#include <iterator>

#include "app/DiagnosticLog.h"
#include "app/ProgramFolders.h"

CAsnDatabase& CAsnDatabase::GetInstance() {
    static CAsnDatabase database;
    return database;
}

void CAsnDatabase::SetPath(std::string path) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_path = std::move(path);
    m_loaded = false;
    m_table = CAsnTable();
}

std::optional<AsnAnswer> CAsnDatabase::Find(const CIpAddress& address) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_loaded) {
        // Set before reading so that a missing or refused file is tried and logged only once,
        // until SetPath clears it.
        m_loaded = true;
        if (m_path.empty()) m_path = GetProgramFolder() + "AsnBase.dat";
        std::ifstream in(m_path, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof())
            Log("CAsnDatabase::Find", "  %s cannot be read", m_path.c_str());
        else if (!m_table.Assign(std::move(bytes)))
            Log("CAsnDatabase::Find", "  %s is not a whole AS file: AS column left empty", m_path.c_str());
    }
    return m_table.Find(address);
}
