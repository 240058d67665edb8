// libFuzzer target: the texts of /proc/<pid>/stat, status and maps. The
// input is one of them; each reader gets it.
#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/process/ProcessInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)CProcessInfo::StatFieldsAfterName(text);
    std::istringstream status(text);
    (void)CProcessInfo::ParseStatus(status);
    std::istringstream maps(text);
    for (const CProcessModule& module : CProcessInfo::ParseMaps(maps))
        if (module.path.empty() || module.path[0] != '/' || module.name.size() > module.path.size()) std::abort();
    return 0;
}
