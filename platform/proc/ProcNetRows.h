#pragma once
// TCP and UDP socket tables from the text files /proc/net/{tcp,tcp6,udp,udp6},
// for kernels without sock_diag.
#include <string>
#include <vector>

#include "platform/SocketRowReader.h"

namespace platform {

class ProcNetRowReader final : public SocketRowReader {
public:
    explicit ProcNetRowReader(std::string netFolder = "/proc/net") : m_netFolder(std::move(netFolder)) {}
    int ReadRows(SocketTableKind kind, std::vector<SocketRow>& rows) override;

private:
    std::string m_netFolder;
    std::string m_text;  // reused between reads
};

// Parses the text of one such file; lines that do not parse are skipped.
void ParseProcNetTable(const std::string& text, SocketTableKind kind, std::vector<SocketRow>& rows);

}  // namespace platform
