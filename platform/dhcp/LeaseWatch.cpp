/*
 * Waits until a DHCP client finishes writing a file in a lease folder that the caller's predicate
 * counts as a lease of the link. CreateLeaseFolderWatch opens a non-blocking inotify descriptor
 * for the folder and a non-blocking eventfd for cancelling, and hands both to InotifyLeaseWatch,
 * which closes them when destroyed. Wait polls the two descriptors against one steady-clock
 * deadline and drains the inotify queue through ReadEvents each time it wakes. Cancel sets an
 * atomic flag and signals the eventfd so that a blocked poll returns.
 */
#include "platform/dhcp/LeaseWatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace platform {
namespace {

class InotifyLeaseWatch final : public ILeaseWatch {
public:
    InotifyLeaseWatch(int inotify, int cancel, std::function<bool(const std::string&)> isLease)
        : m_inotify(inotify), m_cancel(cancel), m_isLease(std::move(isLease)) {}
    ~InotifyLeaseWatch() override {
        close(m_inotify);
        close(m_cancel);
    }

    // The deadline is fixed once, so EINTR retries and events for other files do not stretch the
    // whole wait. For example, with timeoutMs 500 and 300 ms spent on unrelated events, the next
    // poll gets 200. A timeoutMs of 0 or less returns ETIMEDOUT without polling, unless Cancel
    // came first.
    int Wait(int timeoutMs) override {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        pollfd waits[2] = {{m_inotify, POLLIN, 0}, {m_cancel, POLLIN, 0}};
        for (;;) {
            if (m_cancelled.load()) return ECANCELED;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return ETIMEDOUT;
            const int ready = poll(waits, 2, static_cast<int>(left.count()));
            if (ready < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            if (ready == 0) return ETIMEDOUT;
            // The eventfd is never read, so it stays readable after Cancel; together with the
            // flag, later waits also return ECANCELED at once.
            if (waits[1].revents) return ECANCELED;
            // -1 means the queue was drained without a match, so the loop polls again with the
            // time that is left.
            if (int found = ReadEvents(); found >= 0) return found;
        }
    }

    void Cancel() override {
        m_cancelled.store(true);
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(m_cancel, &one, sizeof one);
    }

private:
    // 0 when a lease file of the link was written, -1 to go on waiting, else the errno.
    int ReadEvents() {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t length = read(m_inotify, buffer, sizeof buffer);
            // EAGAIN means the non-blocking queue is empty, and EINTR is treated the same way.
            // Either one sends Wait back to poll.
            if (length < 0) return errno == EAGAIN ? -1 : errno == EINTR ? -1 : errno;
            if (length == 0) return -1;
            bool written = false;
            for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= length;) {
                inotify_event event;
                std::memcpy(&event, buffer + at, sizeof event);
                const char* name = buffer + at + sizeof(inotify_event);
                // The name length is clamped to the bytes actually read, so a name is never taken
                // from past the end of the buffer.
                const size_t nameLength = std::min<size_t>(event.len, size_t(length - at) - sizeof(inotify_event));
                if (event.mask & IN_Q_OVERFLOW) written = true;  // events were lost: one of them may be ours
                // The kernel pads the name with NULs up to event.len, and strnlen trims that
                // padding before the predicate sees the name.
                if (nameLength > 0 && m_isLease(std::string(name, strnlen(name, nameLength)))) written = true;
                at += ssize_t(sizeof(inotify_event) + event.len);
            }
            if (written) return 0;
        }
    }

    int m_inotify;
    int m_cancel;
    std::function<bool(const std::string&)> m_isLease;
    std::atomic<bool> m_cancelled{false};
};

}  // namespace

std::unique_ptr<ILeaseWatch> CreateLeaseFolderWatch(const std::string& folder,
                                                    std::function<bool(const std::string&)> isLease) {
    // IN_NONBLOCK lets ReadEvents' draining loop end on EAGAIN instead of blocking inside Wait.
    const int inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify < 0) return nullptr;
    // A client writes its file in place (closed after writing) or writes a
    // new one and renames it over the old (moved in); a file just created
    // is still empty.
    if (inotify_add_watch(inotify, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
        // On each failure the descriptors opened so far are closed, so a null result leaves
        // nothing open.
        close(inotify);
        return nullptr;
    }
    const int cancel = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (cancel < 0) {
        close(inotify);
        return nullptr;
    }
    return std::make_unique<InotifyLeaseWatch>(inotify, cancel, std::move(isLease));
}

}  // namespace platform
