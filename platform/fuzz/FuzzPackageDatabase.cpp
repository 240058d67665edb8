// libFuzzer target: dpkg's database as the version lookup reads it. The
// input holds, split at NUL bytes, the status file, the file list of the
// package "libfuzz" and its copyright file; they are written under a folder
// of this process that stands for the root, and every listed path is looked up.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/process/ModuleVersion.h"

namespace {

const std::filesystem::path& Root() {
    static const std::filesystem::path root = [] {
        std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("larkspur-fuzz-dpkg-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder / "var/lib/dpkg/info");
        std::filesystem::create_directories(folder / "usr/share/doc/libfuzz");
        return folder;
    }();
    return root;
}

void Write(const std::filesystem::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) std::abort();
}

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
    Write(Root() / "var/lib/dpkg/status", status);
    Write(Root() / "var/lib/dpkg/info/libfuzz:amd64.list", list);
    Write(Root() / "usr/share/doc/libfuzz/copyright", copyright);

    CPackageDatabase database(Root().string());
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
