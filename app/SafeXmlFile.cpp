#include "app/SafeXmlFile.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>

#include "platform/file/AtomicFile.h"
#include "app/FileNotices.h"
#include "platform/files/FileAccess.h"

namespace {

// The whole file as text; false with errno set when it cannot be read.
bool ReadWholeFile(const std::string& path, uint64_t size, std::string& text) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return false;
    text.resize(size_t(size));
    const size_t read = std::fread(text.data(), 1, text.size(), file.get());
    if (std::ferror(file.get())) return false;
    text.resize(read);
    return true;
}

XmlLoadResult SetAside(const std::string& path) {
    int error = 0;
    const std::string copy = KeepFileAside(path, int64_t(std::time(nullptr)), error);
    ReportKeptAside(path, copy);  // an empty copy: left in place, not written this run
    return copy.empty() ? XmlLoadResult::kLocked : XmlLoadResult::kKeptAside;
}

}  // namespace

XmlLoadResult LoadXmlFileSafely(tinyxml2::XMLDocument& document, const std::string& path, uint64_t maxBytes) {
    document.Clear();
    const platform::PathStatus status = platform::StatusOfPath(path);
    if (status.error != 0) {
        if (status.error == ENOENT) return XmlLoadResult::kMissing;
        ReportKeptAside(path, {});  // cannot even look at it: leave it alone
        return XmlLoadResult::kLocked;
    }
    // A folder or a device in the file's place is not ours to move; saving
    // will fail and say so.
    if (!status.regular) return XmlLoadResult::kLocked;
    if (status.size > maxBytes) return SetAside(path);
    std::string text;
    if (!ReadWholeFile(path, status.size, text)) return SetAside(path);
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
        document.Clear();
        return SetAside(path);
    }
    return XmlLoadResult::kLoaded;
}
