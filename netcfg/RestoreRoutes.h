#pragma once
// `larkspur --restore-routes`: puts the persistent routes back into the
// kernel's table, for a unit that runs it at start-up (see the README).
#include <ostream>
#include <string>

// Adds every route of the persistent-route file at `path`, and writes one
// line per line of the file on `out`: "<line>: restored", "already
// present", "differs from the route there: ..." or "refused: <why>"
// (damaged lines, routes the kernel refuses). Problems with the file
// itself go to `errors`. Returns 0 when every route is in the table as
// written, 1 when any line was not, or the file cannot be read or trusted
// (it must belong to this user or root and be writable by no one else, as
// it decides what a privileged run does).
int RestorePersistentRoutes(std::ostream& out, std::ostream& errors, const std::string& path);
