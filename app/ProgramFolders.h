#pragma once
// Where the program lives and where it writes.
//
// Read-only data (language files, help pages, country data, the alert sound)
// is found beside the executable (the build tree, a portable folder) or, for
// an installed program, in the install's share/larkspur/ folder. The user's
// files go to the data folder: the program folder itself only in the portable
// layout when that folder is writable, else the user's configuration folder,
// so an installed program never writes into its install folders.
#include <string>

// Full path of the running executable; empty when it cannot be read.
std::string GetExecutablePath();

// The folder of shipped read-only data, with a trailing "/" (computed once):
// FindProgramFolder for the executable's folder.
std::string GetProgramFolder();

// The read-only data folder for an executable in `executableFolder` (with a
// trailing "/"): that folder when it holds "Language/", else
// "<executableFolder>../share/larkspur/" when that holds "Language/", else
// the executable's folder. Empty in, empty out.
std::string FindProgramFolder(const std::string& executableFolder);

// Folder the program writes to, with a trailing "/", created when missing:
// $LARKSPUR_DATA_DIR when set, else the program folder when it is the
// executable's own folder and writable, else $XDG_CONFIG_HOME/larkspur/
// (default ~/.config/larkspur/). Computed on every call, so a changed
// environment is honoured.
std::string GetDataFolder();
// The same choice for a given portable program folder (empty: none).
std::string GetDataFolderFor(const std::string& programFolder);

// $XDG_CONFIG_HOME with a trailing "/", or ~/.config/ when it is unset or
// not an absolute path.
std::string GetConfigHome();

// The settings file: "Larkspur.xml" in the data folder.
std::string GetSettingsPath();

// The privileged helper for an executable in `executableFolder` (with a
// trailing "/"): the build tree's own (`buildTree`/bin/larkspur-helper)
// when the executable lies in the build tree `buildTree`, else the one the
// installation put in `libexecDir`/larkspur/ (a folder relative to the
// install prefix, the executable's "../"); never one in the read-only data
// folder or anywhere else. Whether others may change it is checked where
// it is started.
std::string HelperProgramPathFor(const std::string& executableFolder, const std::string& buildTree,
                                 const std::string& libexecDir);
