#pragma once
// What the words after the program name ask for when they are neither the
// command line (`report`, `--help`) nor the boot-time route restore: the
// version, or the window with none but the toolkit's own options. Plain C++:
// it is decided before any Qt object exists, so that a run without a display
// still ends with a clear line instead of the toolkit's abort.
#include <string>
#include <vector>

enum class StartRequest {
    kWindow,   // start the window
    kVersion,  // print the version and end
    kUsage,    // an option the program does not know: usage error
};

struct StartDecision {
    StartRequest request = StartRequest::kWindow;
    std::string unknown;       // the word that made it kUsage
    bool platformGiven = false;  // "-platform NAME" chose the toolkit's platform
};

StartDecision DecideStart(const std::vector<std::string>& words);

// True when the toolkit can reach a display: DISPLAY or WAYLAND_DISPLAY is
// set, or QT_QPA_PLATFORM names a platform (offscreen, vnc ...).
bool HasGraphicalSession();
