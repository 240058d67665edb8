// Test machines have no sound device: every case must return quietly.
#include <gtest/gtest.h>

#include "platform/sound/SoundPlayer.h"

TEST(SoundPlayer, MissingFilesAndDevicesAreSilent) {
    auto& player = platform::GetSoundPlayer();
    EXPECT_FALSE(player.Play(""));
    for (int i = 0; i < 3; ++i) player.Play("/nonexistent/alert.wav");  // no crash, no output
    SUCCEED();
}
