#pragma once
// Damaged versions of a good file, as they turn up on users' disks: cut short
// by a crash or a full disk, overwritten with other data, nested past any
// parser's limit, grown beyond any real size, or emptied.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace testsupport {

struct DamagedFile {
    std::string name;
    std::string content;
};

// `good` is a complete XML file whose root element is `root`.
inline std::vector<DamagedFile> DamagedXmlFiles(const std::string& good, const std::string& root,
                                                size_t hugeBytes = (16u << 20) + 1) {
    std::string garbage(64 * 1024, '\0');
    std::mt19937 random(7);
    for (char& c : garbage) c = char(random());
    std::string nested = "<" + root + ">";
    for (int i = 0; i < 2000; ++i) nested += "<n>";
    for (int i = 0; i < 2000; ++i) nested += "</n>";
    nested += "</" + root + ">";
    // The last byte that matters: the final ">", not a line feed after it.
    std::string cut = good.substr(0, good.find_last_not_of(" \r\n\t") + 1);
    cut.pop_back();
    std::string huge = good + "<!--";
    huge.append(hugeBytes > huge.size() + 3 ? hugeBytes - huge.size() - 3 : 0, 'x');
    huge += "-->";
    return {
        {"truncated by one byte", cut},
        {"truncated by half", good.substr(0, good.size() / 2)},
        {"garbage", garbage},
        {"nested", nested},
        {"huge", huge},
        {"empty", ""},
    };
}

}  // namespace testsupport
