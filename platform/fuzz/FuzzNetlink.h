#pragma once
// Hands a fuzzer's input to the readers of netlink answers: the bytes are
// taken as one datagram of a dump, checked as the socket checks what it
// receives, and every data message of an answer that did not fail is visited.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/netlink/NetlinkSocket.h"

template <typename Visit>
void ForEachAnswerMessage(const uint8_t* data, size_t size, Visit visit) {
    std::vector<uint8_t> messages;
    // Sequence and port 0: the fuzzer's messages need not carry ours.
    platform::NetlinkAnswer answer(0, 0, false, messages);
    if (answer.Take(data, size) == platform::NetlinkAnswer::kFailed) return;
    answer.ForEachMessage([&](const nlmsghdr& message) {
        visit(message);
        return true;
    });
}
