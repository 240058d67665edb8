/*
 * Runs the helper's request loop on one socket. It sends a greeting, then reads framed requests,
 * hands each one to HandleRequest, and writes one answer per request before reading the next.
 */
#include "helper/HelperLoop.h"

#include <cerrno>
#include <cstdio>
#include <exception>

#include "helper/RequestTable.h"
#include "platform/privileged/FrameChannel.h"
#include "platform/privileged/PrivilegedProtocol.h"

namespace helper {

int RunHelper(int channel, platform::PrivilegedClass allowed, std::chrono::milliseconds idle) {
    using namespace platform;
    // If the greeting cannot be sent, the helper ends with code 1 before any request is read.
    if (SendFrame(channel, EncodeAnswer({0, HelperGreeting(allowed)}))) return 1;
    CFrameAssembler frames(kMaxRequestSize);
    for (;;) {
        std::vector<uint8_t> payload;
        const int error = ReceiveFrame(channel, frames, payload, static_cast<int>(idle.count()));
        if (error == ETIMEDOUT || error == EPIPE) return 0;
        if (error == EMSGSIZE) {
            // The stream cannot be followed past an oversized frame: say so and go.
            SendFrame(channel, EncodeAnswer({EMSGSIZE, "request larger than " + std::to_string(kMaxRequestSize) +
                                                           " bytes"}));
            return 1;
        }
        if (error) return 1;

        PrivilegedResult result;
        std::vector<uint8_t> found;
        try {
            // An exception from parsing or executing becomes an EIO answer, so the loop keeps
            // serving.
            result = HandleRequest(payload, allowed, found);
        } catch (const std::exception& failure) {
            result = {EIO, std::string("the helper failed: ") + failure.what()};
        }
        // An error answer carries no data, even when the executor had written some.
        if (!result.Ok()) found.clear();
        if (SendFrame(channel, EncodeAnswer(result, found))) return 1;
    }
}

}  // namespace helper
