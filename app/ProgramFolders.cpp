#include "app/ProgramFolders.h"
#include "platform/PathText.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string EnsureFolder(const std::string& folder) {
    std::error_code ignored;  // a failure shows later, when a write fails
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

}  // namespace

std::string GetConfigHome() {
    const std::string config = Environment("XDG_CONFIG_HOME");
    if (!config.empty() && config.front() == '/') return WithSlash(config);
    return WithSlash(Environment("HOME")) + ".config/";
}

std::string GetExecutablePath() {
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

std::string GetProgramFolder() {
    static const std::string folder = FolderPart(GetExecutablePath());
    return folder;
}

std::string GetDataFolder() { return GetDataFolderFor(GetProgramFolder()); }

std::string GetDataFolderFor(const std::string& programFolder) {
    const std::string overridden = Environment("LARKSPUR_DATA_DIR");
    if (!overridden.empty()) return EnsureFolder(WithSlash(overridden));
    // An installed copy under /usr is not writable for a normal user, a
    // portable copy unpacked into a home folder is.
    if (!programFolder.empty() && faccessat(AT_FDCWD, programFolder.c_str(), W_OK, AT_EACCESS) == 0)
        return WithSlash(programFolder);
    return EnsureFolder(GetConfigHome() + "larkspur/");
}

std::string GetSettingsPath() { return GetDataFolder() + "Larkspur.xml"; }
