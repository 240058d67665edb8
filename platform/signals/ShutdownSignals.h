#pragma once
// Termination requests from outside (SIGTERM at logout or from `kill`,
// SIGINT from a terminal, SIGHUP when the terminal goes away) turned into a
// readable descriptor, so the window can run its normal shutdown from its
// event loop instead of dying with unsaved settings.
//
// The handler only writes the signal number into a non-blocking self-pipe:
// it is async-signal-safe and never blocks, however many signals arrive.
// A pipe that is full already holds a pending request, so a lost byte loses
// nothing.

namespace platform {

// Installs the handler for SIGTERM, SIGINT and SIGHUP once per process and
// returns the read end of the pipe (non-blocking, close-on-exec); -1 when
// the pipe or a handler could not be set up. Later calls return the same
// descriptor.
int InstallShutdownSignals();

// Drains the pipe; returns the last signal number read, or 0 when none was
// pending.
int TakeShutdownSignal(int fd);

}  // namespace platform
