#pragma once
// Frames over a Unix stream socket: both ends of the helper's pipe use this.
// Only bytes travel; a descriptor that anyone sends along is never taken in
// (no control buffer is offered, so the kernel discards it on receipt).
#include <cstdint>
#include <vector>

#include "platform/privileged/Wire.h"

namespace platform {

// Writes the whole frame. 0 or the errno (EPIPE when the other end has gone).
int SendFrame(int socket, const std::vector<uint8_t>& frame);

// Reads until `frames` holds a whole frame and returns its payload. 0, or
// ETIMEDOUT when nothing completed a frame within `timeoutMs` (-1: wait for
// ever), ECANCELED when `cancel` (an eventfd, -1 for none) turned readable
// first, EPIPE at the end of the stream, EMSGSIZE for a frame over the
// assembler's limit, another errno for a failed read.
int ReceiveFrame(int socket, CFrameAssembler& frames, std::vector<uint8_t>& payload, int timeoutMs,
                 int cancel = -1);

}  // namespace platform
