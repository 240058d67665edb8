// Test machines have no sound device: every case must return quietly, and a
// file that cannot be read starts nothing.
#include <gtest/gtest.h>

#include "platform/sound/SoundPlayer.h"

TEST(SoundPlayer, MissingFilesStartNothing) {
    auto& player = platform::GetSoundPlayer();
    EXPECT_FALSE(player.Play(""));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(player.Play("/nonexistent/alert.wav"));
}
