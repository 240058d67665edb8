#include "platform/sound/SoundPlayer.h"

#include <canberra.h>
#include <unistd.h>

#include <mutex>

namespace platform {
namespace {

constexpr uint32_t kAlertId = 1;

class CanberraPlayer final : public ISoundPlayer {
public:
    ~CanberraPlayer() override {
        if (m_context) ca_context_destroy(m_context);
    }

    bool Play(const std::string& file) override {
        // The sound service reads the file later, on its own thread: a file
        // that cannot be read is known here, whatever the service answers.
        if (file.empty() || access(file.c_str(), R_OK) != 0) return false;
        std::lock_guard lock(m_mutex);
        if (!m_context && ca_context_create(&m_context) != CA_SUCCESS) {
            m_context = nullptr;
            return false;
        }
        int playing = 0;
        if (ca_context_playing(m_context, kAlertId, &playing) == CA_SUCCESS && playing) return false;
        return ca_context_play(m_context, kAlertId, CA_PROP_MEDIA_FILENAME, file.c_str(),
                               CA_PROP_EVENT_DESCRIPTION, "Larkspur alert", nullptr) == CA_SUCCESS;
    }

private:
    std::mutex m_mutex;
    ca_context* m_context = nullptr;
};

}  // namespace

ISoundPlayer& GetSoundPlayer() {
    static CanberraPlayer player;
    return player;
}

}  // namespace platform
