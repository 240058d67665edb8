#pragma once
// Start at logon: an XDG autostart entry ($XDG_CONFIG_HOME/autostart/
// larkspur.desktop, default ~/.config/autostart/) that runs this executable.
#include <string>

// Path of the autostart entry.
std::string GetAutostartEntryPath();
// Writes the entry for the running executable (atomically); false when the
// executable path is unknown or the file cannot be written.
bool RegisterAutostart();
// Removes the entry; true when it is gone afterwards.
bool UnregisterAutostart();
// Desktop-entry text that runs `executable` (quoted and escaped for Exec).
std::string MakeAutostartEntry(const std::string& executable);
