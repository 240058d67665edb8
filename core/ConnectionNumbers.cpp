/*
 * Maps TCP state numbers 1 to 12 to their names, and names back to numbers, through one table
 * indexed by state minus kStateClosed.
 */
#include "core/ConnectionNumbers.h"

#include <strings.h>

namespace {

constexpr const char* kStateNames[] = {
    "CLOSED", "LISTEN", "SYN_SENT", "SYN_RCVD", "ESTABLISHED", "FIN_WAIT1",
    "FIN_WAIT2", "CLOSE_WAIT", "CLOSING", "LAST_ACK", "TIME_WAIT", "DELETE_TCB",
};

}  // namespace

const char* TcpStateName(uint32_t state) {
    if (state >= kStateClosed && state <= kStateDeleteTcb) return kStateNames[state - kStateClosed];
    return "N/A";
}

uint32_t TcpStateByName(std::string_view name) {
    for (uint32_t state = kStateClosed; state <= kStateDeleteTcb; ++state) {
        std::string_view candidate = kStateNames[state - kStateClosed];
        // The size check comes first, so strncasecmp compares whole names and a prefix such as
        // "FIN" matches nothing.
        if (candidate.size() == name.size() && strncasecmp(candidate.data(), name.data(), name.size()) == 0)
            return state;
    }
    return kStateNone;
}
