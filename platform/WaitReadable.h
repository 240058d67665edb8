#pragma once
// Waits until a descriptor can be read or a deadline passes, through
// interruptions by signals.
#include <poll.h>

#include <cerrno>
#include <chrono>

namespace platform {

// 0 when `fd` can be read (or has an error to report), ETIMEDOUT once
// `deadline` has passed, else the error of poll().
inline int WaitReadableUntil(int fd, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return ETIMEDOUT;
        pollfd wait{fd, POLLIN, 0};
        const int ready = poll(&wait, 1, int(left));
        if (ready > 0) return 0;
        if (ready < 0 && errno != EINTR) return errno;
    }
}

}  // namespace platform
