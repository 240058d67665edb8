/*
 * Creates or deletes a desktop-entry file that starts the running executable at logon. The
 * executable path is first quoted as one Exec argument and then escaped as a desktop-entry string
 * value, so both levels of parsing read the path as written.
 */
#include "app/Autostart.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/file/AtomicFile.h"
#include "app/ProgramFolders.h"

namespace {

// One argument of an Exec line: double-quoted, with the characters that stay
// special inside quotes escaped, and "%" doubled so it is no field code.
std::string QuoteExecArgument(const std::string& argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        // For example, "/opt/a b/x%" becomes "\"/opt/a b/x%%\"". EscapeEntryValue then doubles the
        // backslashes added here.
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

// A desktop-entry string value: backslashes and line breaks escaped.
std::string EscapeEntryValue(const std::string& value) {
    std::string escaped;
    for (char c : value) {
        switch (c) {
            case '\\': escaped += "\\\\"; break;
            case '\n': escaped += "\\n"; break;
            case '\r': escaped += "\\r"; break;
            case '\t': escaped += "\\t"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

}  // namespace

std::string GetAutostartEntryPath() { return GetConfigHome() + "autostart/larkspur.desktop"; }

std::string MakeAutostartEntry(const std::string& executable) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Larkspur\n"
           "Comment=TCP/IP toolkit\n"
           "Exec=" + EscapeEntryValue(QuoteExecArgument(executable)) + "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool RegisterAutostart() {
    const std::string executable = GetExecutablePath();
    if (executable.empty()) return false;
    const std::string path = GetAutostartEntryPath();
    std::error_code ignored;
    // Errors are ignored here; a folder that could not be made shows up as the write's failure.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    return WriteFileAtomically(path, MakeAutostartEntry(executable)) == 0;
}

bool UnregisterAutostart() {
    // errno is read only when unlink failed. A missing entry counts as success.
    return unlink(GetAutostartEntryPath().c_str()) == 0 || errno == ENOENT;
}
