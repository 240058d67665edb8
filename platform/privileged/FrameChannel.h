#pragma once
// Frames over a Unix stream socket, with at most one descriptor riding on a
// frame (SCM_RIGHTS). Both ends of the helper's pipe use this.
#include <cstdint>
#include <vector>

#include "platform/privileged/UniqueFd.h"
#include "platform/privileged/Wire.h"

namespace platform {

// Writes the whole frame; `descriptor` (when >= 0) travels with its first
// bytes. 0 or the errno (EPIPE when the other end has gone).
int SendFrame(int socket, const std::vector<uint8_t>& frame, int descriptor = -1);

// Reads until `frames` holds a whole frame and returns its payload. 0, or
// ETIMEDOUT when nothing completed a frame within `timeoutMs` (-1: wait for
// ever), EPIPE at the end of the stream, EMSGSIZE for a frame over the
// assembler's limit, another errno for a failed read. A descriptor that
// arrives is kept in `received` when given, else closed; so is every
// descriptor beyond the first.
int ReceiveFrame(int socket, CFrameAssembler& frames, std::vector<uint8_t>& payload, int timeoutMs,
                 UniqueFd* received = nullptr);

}  // namespace platform
