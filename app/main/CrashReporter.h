#pragma once
// The crash reporter: a handler for the fatal signals (SIGSEGV, SIGBUS,
// SIGILL, SIGFPE, SIGABRT) that writes a crash report with a backtrace into
// the data folder ("crash-<seconds since 1970>-<pid>.txt"), then lets the
// signal end the process as it would have. The handler runs on an alternate
// signal stack, so a stack overflow is reported too; worker threads get
// their own alternate stack through the thread hooks.
#include <string>

// Installs the handler; the report goes to `folder` (ending in "/"). Returns
// 0 on success; failures are harmless and leave the default behaviour.
int InstallCrashReporter(const std::string& folder, const std::string& appName, const std::string& version);
void UninstallCrashReporter();

// Gives the calling thread an alternate signal stack (and frees it again).
void AttachCrashStack();
void DetachCrashStack();
