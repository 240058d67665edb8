// libFuzzer target: sock_diag dump answers read into socket rows, as each of
// the four tables would read them.
#include <cstdlib>

#include "platform/fuzz/FuzzNetlink.h"
#include "platform/sockdiag/SockDiag.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ForEachAnswerMessage(data, size, [](const nlmsghdr& message) {
        for (int kind = 0; kind < platform::kSocketTableKinds; ++kind) {
            platform::SocketRow row;
            if (!platform::SocketRowFromDiagMessage(message, static_cast<platform::SocketTableKind>(kind), row))
                continue;
            if (row.state > platform::kTcpTimeWait) std::abort();
        }
    });
    return 0;
}
