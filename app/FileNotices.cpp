/*
 * Keeps a process-wide list of pending notices and the set of causes already reported, both
 * guarded by one mutex. The Report functions add to the list and TakeFileNotices empties it. The
 * `reported` set lets a save failure or a lost-lines failure be queued once per kind, file and
 * error until ResetFileNotices clears the set.
 */
#include "app/FileNotices.h"

#include <cstring>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>

#include "app/DiagnosticLog.h"

namespace {

constexpr const char* kFunction = "FileNotices";

struct State {
    std::mutex lock;
    std::vector<CFileNotice> pending;
    std::set<std::tuple<int, std::string, int>> reported;  // kind, file, error
    std::function<void()> listener;
};

State& Notices() {
    static State state;
    return state;
}

bool Add(CFileNotice notice, bool once) {
    State& state = Notices();
    std::function<void()> listener;
    {
        std::lock_guard guard(state.lock);
        // A cause already in the set queues nothing and does not call the listener.
        if (once && !state.reported.emplace(int(notice.kind), notice.file, notice.error).second) return false;
        state.pending.push_back(std::move(notice));
        // The listener is copied under the lock and called after the lock is released, so a
        // listener that calls TakeFileNotices does not block on this non-recursive mutex.
        listener = state.listener;
    }
    if (listener) listener();
    return true;
}

}  // namespace

void ReportKeptAside(const std::string& file, const std::string& copy) {
    Log(kFunction, "  %s could not be read: kept aside as %s", file.c_str(), copy.c_str());
    // Passing false means a kept-aside copy is queued on every call.
    Add({FileNoticeKind::kKeptAside, file, copy, 0, 0}, false);
}

bool ReportSaveFailed(const std::string& file, int error) {
    // This logs on every call, including repeats that Add then drops.
    Log(kFunction, "  saving %s failed: %s", file.c_str(), std::strerror(error));
    return Add({FileNoticeKind::kSaveFailed, file, {}, error, 0}, true);
}

bool ReportLinesLost(const std::string& file, int error, uint64_t count) {
    // Unlike a failed save, lost lines are logged only when the cause is new.
    const bool reported = Add({FileNoticeKind::kLinesLost, file, {}, error, count}, true);
    if (reported) Log(kFunction, "  writing %s failed: %s", file.c_str(), std::strerror(error));
    return reported;
}

std::vector<CFileNotice> TakeFileNotices() {
    State& state = Notices();
    std::lock_guard guard(state.lock);
    return std::exchange(state.pending, {});
}

void SetFileNoticeListener(std::function<void()> listener) {
    State& state = Notices();
    std::lock_guard guard(state.lock);
    state.listener = std::move(listener);
}

void ResetFileNotices() {
    State& state = Notices();
    std::lock_guard guard(state.lock);
    state.pending.clear();
    state.reported.clear();
}
