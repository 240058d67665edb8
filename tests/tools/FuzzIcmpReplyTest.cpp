// The fuzz target's body on a fixed sample of random and mutated messages, so
// every test run checks what the fuzzer checks, within bounds (the sanitizer
// build of CI catches an over-read here too).
#include <gtest/gtest.h>

#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(FuzzIcmpReply, RandomMessagesOfEveryLength) {
    std::mt19937 random(18);
    for (size_t length = 0; length < 200; ++length) {
        for (int round = 0; round < 50; ++round) {
            std::vector<uint8_t> message(length);
            for (auto& byte : message) byte = uint8_t(random());
            // Often a plausible IPv4 header and an error type, so the quoted part is reached.
            if (length > 3 && round % 2) {
                message[2] = 0x45;
                if (length > 22) message[22] = uint8_t(round % 3 ? 11 : 3);
                if (length > 30) message[30] = uint8_t(0x40 | (random() % 16));
            }
            EXPECT_EQ(LLVMFuzzerTestOneInput(message.data(), message.size()), 0);
        }
    }
}
