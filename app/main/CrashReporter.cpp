/*
 * Writes a text report when one of five fatal signals arrives: the prepared header, the signal
 * number and name, and a backtrace, saved as a file in the data folder. The handler then restores
 * the default action and raises the signal again, so the process ends as it would have.
 * InstallCrashReporter fills the static buffers and registers the handler. AttachCrashStack and
 * DetachCrashStack give each thread its own alternate stack, and worker threads get them through
 * the CQuillThread hooks.
 */
#include "app/main/CrashReporter.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include "core/QuillThread.h"

namespace {
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// Size of each thread's alternate signal stack, allocated per thread by AttachCrashStack.
constexpr size_t kStackSize = 64 * 1024;

// Everything the handler needs is prepared here, before any crash: the
// handler itself only uses async-signal-safe calls and fixed buffers.
char g_folder[1024];
char g_header[256];
bool g_installed = false;
// One saved action per entry of kSignals, at the same index, put back by UninstallCrashReporter.
struct sigaction g_previous[sizeof(kSignals) / sizeof(kSignals[0])];
thread_local void* t_stack = nullptr;

// Copies while leaving room for the terminator, truncating silently, and returns the new end so
// calls chain; needs at < size. For example, size 8, at 5 and "abcd" copy "ab" and return 7.
size_t AppendText(char* buffer, size_t at, size_t size, const char* text) {
    while (*text && at + 1 < size) buffer[at++] = *text++;
    buffer[at] = '\0';
    return at;
}

// Collects digits lowest first, then copies them in reverse: 305 gives 5,0,3 and appends "305".
// The do-while makes zero yield "0".
size_t AppendNumber(char* buffer, size_t at, size_t size, unsigned long value) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value && count < 23);
    while (count > 0 && at + 1 < size) buffer[at++] = digits[--count];
    buffer[at] = '\0';
    return at;
}

// write() may take only part of the text, so it loops; on an error or zero bytes it gives up
// rather than retrying.
void WriteAll(int fd, const char* text) {
    size_t length = strlen(text);
    while (length > 0) {
        const ssize_t written = write(fd, text, length);
        if (written <= 0) return;
        text += written;
        length -= size_t(written);
    }
}

void OnFatalSignal(int signal) {
    char path[1200];
    size_t at = AppendText(path, 0, sizeof(path), g_folder);
    at = AppendText(path, at, sizeof(path), "crash-");
    at = AppendNumber(path, at, sizeof(path), (unsigned long)time(nullptr));
    at = AppendText(path, at, sizeof(path), "-");
    at = AppendNumber(path, at, sizeof(path), (unsigned long)getpid());
    AppendText(path, at, sizeof(path), ".txt");

    // Mode 0600 keeps the report readable only by its owner; O_TRUNC overwrites a report with the
    // same seconds and pid.
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        char line[128];
        size_t n = AppendText(line, 0, sizeof(line), "Signal: ");
        n = AppendNumber(line, n, sizeof(line), (unsigned long)signal);
        n = AppendText(line, n, sizeof(line), " (");
        const char* name = signal == SIGSEGV ? "SIGSEGV" : signal == SIGBUS ? "SIGBUS" : signal == SIGILL ? "SIGILL"
                         : signal == SIGFPE ? "SIGFPE" : signal == SIGABRT ? "SIGABRT" : "?";
        n = AppendText(line, n, sizeof(line), name);
        AppendText(line, n, sizeof(line), ")\nBacktrace:\n");
        WriteAll(fd, g_header);
        WriteAll(fd, line);
        void* frames[128];
        const int count = backtrace(frames, 128);
        // Writes the symbol lines straight to the file descriptor, without building them in
        // memory.
        backtrace_symbols_fd(frames, count, fd);
        close(fd);
    }

    // Let the signal do what it would have done without us.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}
}  // namespace

// A second call on the same thread does nothing. If malloc or sigaltstack fails, the thread runs
// without an alternate stack.
void AttachCrashStack() {
    if (t_stack) return;
    t_stack = malloc(kStackSize);
    if (!t_stack) return;
    stack_t stack{};
    stack.ss_sp = t_stack;
    stack.ss_size = kStackSize;
    if (sigaltstack(&stack, nullptr) != 0) {
        free(t_stack);
        t_stack = nullptr;
    }
}

// The stack is disabled before it is freed, so no signal is delivered onto freed memory.
void DetachCrashStack() {
    if (!t_stack) return;
    stack_t disable{};
    disable.ss_flags = SS_DISABLE;
    sigaltstack(&disable, nullptr);
    free(t_stack);
    t_stack = nullptr;
}

int InstallCrashReporter(const std::string& folder, const std::string& appName, const std::string& version) {
    if (g_installed) return 0;
    // The folder must leave room for the terminator, which the memcpy copies with it.
    if (folder.empty() || folder.size() >= sizeof(g_folder)) return -1;
    memcpy(g_folder, folder.c_str(), folder.size() + 1);
    size_t at = AppendText(g_header, 0, sizeof(g_header), "Crash report of ");
    at = AppendText(g_header, at, sizeof(g_header), appName.c_str());
    at = AppendText(g_header, at, sizeof(g_header), "\nVersion: ");
    at = AppendText(g_header, at, sizeof(g_header), version.c_str());
    AppendText(g_header, at, sizeof(g_header), "\n");

    // backtrace() loads its unwinder on first use; do that now, not in the handler.
    void* warm[1];
    backtrace(warm, 1);

    AttachCrashStack();
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    // SA_ONSTACK puts the handler on the alternate stack; SA_RESETHAND restores the default action
    // on entry, so a fault inside the handler ends the process.
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        if (sigaction(kSignals[i], &action, &g_previous[i]) != 0) return -1;
    }
    // Threads started after this attach and detach their own alternate stacks.
    CQuillThread::SetThreadHooks(AttachCrashStack, DetachCrashStack);
    g_installed = true;
    return 0;
}

void UninstallCrashReporter() {
    if (!g_installed) return;
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
    CQuillThread::SetThreadHooks({}, {});
    g_installed = false;
}
