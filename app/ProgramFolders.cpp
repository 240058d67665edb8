/*
 * Works out the folders the program uses from the executable's location and the environment: the
 * read-only data folder, the writable data folder, the configuration home and the helper program's
 * path. The executable folder and the program folder are computed once and kept in function-local
 * statics, while the data folder is worked out again on every call. WithSlash gives each folder a
 * trailing "/", so callers can append file names directly.
 */
#include "app/ProgramFolders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/PathText.h"
#include "platform/files/FileAccess.h"

namespace {

constexpr const char* kLanguageFolder = "Language";
constexpr const char* kInstalledDataFolder = "../share/larkspur/";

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

std::string ExecutableFolder() {
    static const std::string folder = FolderPart(GetExecutablePath());
    return folder;
}

}  // namespace

std::string GetConfigHome() {
    const std::string config = Environment("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored. With HOME unset as well, the result is the relative
    // ".config/".
    if (!config.empty() && config.front() == '/') return WithSlash(config);
    return WithSlash(Environment("HOME")) + ".config/";
}

std::string GetExecutablePath() { return platform::ExecutablePath(); }

std::string FindProgramFolder(const std::string& executableFolder) {
    // For example, "/usr/bin/" without a "Language" folder is tried as
    // "/usr/bin/../share/larkspur/", which normalises to "/usr/share/larkspur/".
    if (executableFolder.empty() || platform::IsFolder(executableFolder + kLanguageFolder)) return executableFolder;
    const std::string installed =
        WithSlash(std::filesystem::path(executableFolder + kInstalledDataFolder).lexically_normal().string());
    return platform::IsFolder(installed + kLanguageFolder) ? installed : executableFolder;
}

std::string GetProgramFolder() {
    static const std::string folder = FindProgramFolder(ExecutableFolder());
    return folder;
}

std::string GetDataFolder() {
    const std::string program = GetProgramFolder();
    // Only the executable's own folder is offered as a portable folder. A share/larkspur/ program
    // folder is replaced by an empty one here.
    return GetDataFolderFor(program == ExecutableFolder() ? program : std::string());
}

std::string GetDataFolderFor(const std::string& programFolder) {
    const std::string overridden = Environment("LARKSPUR_DATA_DIR");
    // The override is used whenever it is non-empty, without a check that it is absolute or
    // writable.
    if (!overridden.empty()) return EnsureFolder(WithSlash(overridden));
    // A portable copy unpacked into a home folder is writable; an installed
    // copy under /usr is not for a normal user.
    if (platform::IsWritableFolder(programFolder)) return WithSlash(programFolder);
    return EnsureFolder(GetConfigHome() + "larkspur/");
}

std::string GetSettingsPath() { return GetDataFolder() + "Larkspur.xml"; }

std::string HelperProgramPathFor(const std::string& executableFolder, const std::string& buildTree,
                                 const std::string& libexecDir) {
    const std::string tree = WithSlash(buildTree);
    // The build tree matches as a prefix. With buildTree "/src/build", an executable in
    // "/src/build/app/" gets "/src/build/bin/larkspur-helper".
    if (!buildTree.empty() && executableFolder.compare(0, tree.size(), tree) == 0)
        return tree + "bin/larkspur-helper";
    // A relative or empty libexecDir is taken from the executable's parent folder. For example,
    // "/usr/bin/" and "libexec" give "/usr/libexec/larkspur/larkspur-helper" after normalising; an
    // absolute libexecDir is used as it is.
    const std::string prefixed = libexecDir.empty() || libexecDir.front() != '/'
                                     ? executableFolder + "../" + libexecDir
                                     : libexecDir;
    return std::filesystem::path(WithSlash(prefixed) + "larkspur/larkspur-helper").lexically_normal().string();
}
