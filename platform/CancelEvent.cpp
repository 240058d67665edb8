/*
 * Wraps a non-blocking, close-on-exec eventfd: Set adds to its counter, and IsSet polls without
 * waiting and never reads it, so it stays readable.
 */
#include "platform/CancelEvent.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

CCancelEvent::CCancelEvent() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CCancelEvent::~CCancelEvent() {
    if (m_fd >= 0) close(m_fd);
}

void CCancelEvent::Set() {
    if (m_fd >= 0) eventfd_write(m_fd, 1);
}

bool CCancelEvent::IsSet() const {
    if (m_fd < 0) return false;
    pollfd watch{m_fd, POLLIN, 0};
    return poll(&watch, 1, 0) == 1;
}

}  // namespace platform
