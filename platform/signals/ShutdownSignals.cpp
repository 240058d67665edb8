#include "platform/signals/ShutdownSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr int kShutdownSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Written by the handler, so a plain int set before any handler exists.
volatile sig_atomic_t g_writeFd = -1;
int g_readFd = -1;

void OnShutdownSignal(int signal) {
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // EAGAIN means a request is already pending: nothing more to say.
    [[maybe_unused]] const ssize_t written = write(g_writeFd, &byte, 1);
    errno = savedErrno;
}

}  // namespace

int InstallShutdownSignals() {
    if (g_readFd >= 0) return g_readFd;
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return -1;
    g_writeFd = fds[1];
    struct sigaction action {};
    action.sa_handler = OnShutdownSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume: the event loop, not the call, handles the request.
    action.sa_flags = SA_RESTART;
    for (int signal : kShutdownSignals) {
        if (sigaction(signal, &action, nullptr) != 0) return -1;
    }
    g_readFd = fds[0];
    return g_readFd;
}

int TakeShutdownSignal(int fd) {
    int last = 0;
    unsigned char buffer[16];
    ssize_t count;
    while ((count = read(fd, buffer, sizeof buffer)) > 0) last = buffer[count - 1];
    return last;
}

}  // namespace platform
