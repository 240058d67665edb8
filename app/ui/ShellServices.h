#pragma once
// Services of other subsystems that the application and its main window
// drive at start-up, after an options change and at shutdown: the rule store,
// the resolver and host cache and the country database.
// Each is optional; a subsystem that is not part of the build leaves its
// entry empty and the step only logs its line.
#include <functional>

struct CShellServices {
    // Start-up, before the main window: host cache file; country codes and
    // the IPv4 and IPv6 ranges (both throw CQuillException on failure).
    std::function<void()> loadHostCache;
    std::function<void()> loadCountryCodes;
    std::function<void()> loadCountryRanges;
    // Host cache records newly resolved names ("CacheDNS").
    std::function<void(bool)> setHostCacheEnabled;

    // Main window: open the rule store and load the rules; store them back
    // and write the file.
    std::function<void()> loadRules;
    std::function<void()> storeRules;
    // Resolver worker: false when it cannot be started; abort and wait.
    std::function<bool()> startResolver;
    std::function<void()> abortResolver;
    // Whether the desktop shows tray icons; empty: ask the desktop. The
    // window hides itself to the tray only when its icon is really shown.
    std::function<bool()> systemTrayAvailable;
};

// The process-wide services, filled in before the main window is created.
CShellServices& ShellServices();

// Registers the shell's compiled-in icons (once; safe to call again).
void InitShellResources();
