#pragma once
// Resident memory of this process, for the memory figures of the benchmarks.
#include <cstdlib>
#include <fstream>
#include <string>

// VmRSS in KiB; 0 when it cannot be read.
inline long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}
