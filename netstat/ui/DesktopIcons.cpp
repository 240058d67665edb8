/*
 * Maps executables to the icon their desktop entry names, by reading the .desktop files of the XDG
 * applications folders. DefaultFolders lists those folders from the environment. Build walks each
 * folder in the given order and reads its entries in sorted file-name order. ReadEntry files each
 * entry's Icon= under the program of its TryExec= and the program of its Exec=, by absolute path
 * and by file name. Because try_emplace keeps the first mapping, earlier folders and earlier file
 * names win. IconFor tries the exact path first, then the file name.
 */
#include "netstat/ui/DesktopIcons.h"
#include "core/CommandLine.h"
#include "platform/PathText.h"

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace {

// The program an Exec= line starts: its first word, without quotes, looking
// through an "env VAR=value ..." prefix.
std::string ProgramOfExec(const std::string& exec) {
    // Skips "env" and any VAR=value word, but a word containing '/' counts as the program even if
    // it has '='. For example, "env LANG=C /usr/bin/foo --x" skips "env" and "LANG=C" and returns
    // "/usr/bin/foo".
    for (const std::string& word : SplitCommandLine(exec))
        if (word != "env" && (word.find('=') == std::string::npos || word.find('/') != std::string::npos)) return word;
    // Empty for an empty Exec= or one made only of env assignments.
    return {};
}

std::vector<std::string> SplitColons(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    // The "<=" lets the text after the last colon be read. Empty parts from leading, trailing or
    // doubled colons are dropped, so "a::b:" gives {"a", "b"}.
    while (start <= text.size()) {
        const auto colon = text.find(':', start);
        const std::string part = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!part.empty()) parts.push_back(part);
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return parts;
}

}  // namespace

std::vector<std::string> CDesktopIconIndex::DefaultFolders() {
    std::vector<std::string> folders;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // An empty variable counts as unset, the same as getenv returning null.
    if (dataHome && *dataHome) {
        folders.push_back(std::string(dataHome) + "/applications");
    } else if (home && *home) {
        folders.push_back(std::string(home) + "/.local/share/applications");
    }
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    // The default list applies only when XDG_DATA_DIRS is unset or empty.
    for (const std::string& dir : SplitColons(dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share"))
        folders.push_back(dir + "/applications");
    return folders;
}

void CDesktopIconIndex::Build(const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        DIR* dir = opendir(folder.c_str());
        // A missing or unreadable folder is skipped without notice.
        if (!dir) continue;
        std::vector<std::string> files;
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            // The "> 8" test rejects a file named just ".desktop".
            if (name.size() > 8 && name.ends_with(".desktop")) files.push_back(folder + "/" + name);
        }
        closedir(dir);
        // readdir order is unspecified, and the first mapping wins, so sorting makes the result
        // the same on every run.
        std::sort(files.begin(), files.end());
        for (const std::string& file : files) ReadEntry(file);
    }
}

void CDesktopIconIndex::ReadEntry(const std::string& file) {
    std::ifstream in(file);
    std::string icon, exec, tryExec;
    bool inEntry = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == '[') {
            // Stops at the next group header once inside [Desktop Entry], so keys of later groups
            // such as actions are never read.
            if (inEntry) break;  // only the [Desktop Entry] group counts
            inEntry = line.rfind("[Desktop Entry]", 0) == 0;
            continue;
        }
        if (!inEntry) continue;
        if (line.rfind("Icon=", 0) == 0) icon = line.substr(5);
        else if (line.rfind("Exec=", 0) == 0) exec = line.substr(5);
        else if (line.rfind("TryExec=", 0) == 0) tryExec = line.substr(8);
    }
    // An entry without Icon= adds nothing, even if it names a program.
    if (icon.empty()) return;
    for (const std::string& program : {tryExec, ProgramOfExec(exec)}) {
        if (program.empty()) continue;
        // Only absolute programs go into the path map, but every program, bare or absolute, goes
        // into the file-name map.
        if (program[0] == '/') m_byPath.try_emplace(program, icon);
        m_byName.try_emplace(FileNamePart(program), icon);
    }
}

std::string CDesktopIconIndex::IconFor(const std::string& executablePath) const {
    if (executablePath.empty()) return {};
    if (auto found = m_byPath.find(executablePath); found != m_byPath.end()) return found->second;
    if (auto found = m_byName.find(FileNamePart(executablePath)); found != m_byName.end()) return found->second;
    return {};
}
