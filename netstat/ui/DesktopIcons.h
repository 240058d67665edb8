#pragma once
// Which icon the desktop shows for an executable: the Icon= of the desktop
// entry (a .desktop file under <XDG data dir>/applications) whose TryExec= or
// first Exec= word names the executable, by full path or by file name.
// Building the index reads every desktop entry once: do it off the
// user-interface thread.
#include <string>
#include <unordered_map>
#include <vector>

class CDesktopIconIndex {
public:
    // The applications folders of $XDG_DATA_HOME and $XDG_DATA_DIRS (with
    // their defaults), most important first.
    static std::vector<std::string> DefaultFolders();

    // Reads the entries of the folders; an entry of an earlier folder wins.
    void Build(const std::vector<std::string>& folders);
    // Icon name (or absolute icon file) for the executable; empty when no
    // entry names it.
    std::string IconFor(const std::string& executablePath) const;

private:
    void ReadEntry(const std::string& file);

    std::unordered_map<std::string, std::string> m_byPath;  // executable path -> icon
    std::unordered_map<std::string, std::string> m_byName;  // executable file name -> icon
};
