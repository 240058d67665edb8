// libFuzzer target: a connection log day file as the Log tab reads it, whole
// and its last lines only; every row written again must read back the same.
#include <cstdlib>

#include "names/fuzz/FuzzInput.h"
#include "logs/LogFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CFuzzFile file(data, size);
    const auto rows = ReadLogFile(file.Path());
    const size_t last = 1 + size % 8;
    const auto tail = ReadLogFile(file.Path(), last);
    if (tail.size() != std::min(last, rows.size())) std::abort();
    if (!std::equal(tail.begin(), tail.end(), rows.end() - static_cast<std::ptrdiff_t>(tail.size()))) std::abort();
    for (const auto& fields : rows) {
        std::string line = FormatLogLine(fields);
        line.pop_back();  // the line feed
        if (SplitLogLine(line) != fields) std::abort();
    }
    return 0;
}
