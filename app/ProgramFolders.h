#pragma once
// Where the program lives and where it writes.
#include <string>

// Full path of the running executable; empty when it cannot be read.
std::string GetExecutablePath();

// Folder of the executable with a trailing "/" (computed once); empty when the
// executable path cannot be read. Shipped read-only data lives here.
std::string GetProgramFolder();

// Folder the program writes to, with a trailing "/", created when missing:
// $LARKSPUR_DATA_DIR when set, else the program folder when it is writable,
// else $XDG_CONFIG_HOME/larkspur/ (default ~/.config/larkspur/).
// Computed on every call, so a changed environment is honoured.
std::string GetDataFolder();
// The same choice for a given program folder.
std::string GetDataFolderFor(const std::string& programFolder);

// $XDG_CONFIG_HOME with a trailing "/", or ~/.config/ when it is unset or
// not an absolute path.
std::string GetConfigHome();

// The settings file: "Larkspur.xml" in the data folder.
std::string GetSettingsPath();
