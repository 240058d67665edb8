#pragma once
// The alert sound of rule actions: a sound file played asynchronously through
// the desktop's sound service. A sound that is still playing is not cut off
// (a new request is dropped instead), and a missing file, sound server or
// device is silent: alerts never disturb the program.
#include <memory>
#include <string>

namespace platform {

class ISoundPlayer {
public:
    virtual ~ISoundPlayer() = default;
    // Starts playing `file`; false when nothing was started.
    virtual bool Play(const std::string& file) = 0;
};

// The process-wide player (one sound context for the program's life).
ISoundPlayer& GetSoundPlayer();

}  // namespace platform
