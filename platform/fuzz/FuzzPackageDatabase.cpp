// libFuzzer target: dpkg's database as the version lookup reads it. The
// input holds, split at NUL bytes, the status file, the file list of the
// package "libfuzz" and its copyright file; the database reads them from
// memory, and every listed path is looked up.
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/process/ModuleVersion.h"

namespace {

class CTextFiles final : public IPackageFiles {
public:
    explicit CTextFiles(std::map<std::string, std::string> files) : m_files(std::move(files)) {}

    std::unique_ptr<std::istream> Open(const std::string& path) const override {
        const auto found = m_files.find(path);
        return std::make_unique<std::istringstream>(found != m_files.end() ? found->second : std::string());
    }

    std::vector<std::string> List(const std::string& folder) const override {
        std::vector<std::string> names;
        for (const auto& [path, text] : m_files)
            if (path.starts_with(folder) && path.find('/', folder.size()) == std::string::npos)
                names.push_back(path.substr(folder.size()));
        return names;
    }

private:
    std::map<std::string, std::string> m_files;
};

// The next NUL-separated part of `rest`.
std::string_view NextPart(std::string_view& rest) {
    const size_t end = rest.find('\0');
    const std::string_view part = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::string_view status = NextPart(rest), list = NextPart(rest), copyright = NextPart(rest);
    CPackageDatabase database(std::make_unique<CTextFiles>(std::map<std::string, std::string>{
        {"var/lib/dpkg/status", std::string(status)},
        {"var/lib/dpkg/info/libfuzz:amd64.list", std::string(list)},
        {"usr/share/doc/libfuzz/copyright", std::string(copyright)}}));

    std::istringstream paths{std::string(list)};
    int looked = 0;
    for (std::string path; looked < 8 && std::getline(paths, path); ++looked) {
        CPackageDatabase::Package package;
        if (database.FindOwner(path, package) && package.name.empty()) std::abort();
    }
    CModuleVersion version(database);
    if (version.Load("/usr/lib/libfuzz.so"))
        for (const char* name : {"ProductName", "ProductVersion", "CompanyName", "FileDescription", "FileVersion",
                                 "LegalCopyright"})
            (void)version.String(name);
    return 0;
}
