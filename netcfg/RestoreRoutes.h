#pragma once
// `larkspur --restore-routes`: puts the persistent routes back into the
// kernel's table, for a unit that runs it at start-up (see the README).
#include <ostream>
#include <string>

// Adds every route of the persistent-route file at `path`. A route that is
// already there counts as restored. Each failure gets one line on `messages`.
// Returns 0 when every route is in the table, 1 when any could not be added
// or the file cannot be read or trusted (it must belong to this user or root
// and be writable by no one else, as it decides what a privileged run does).
int RestorePersistentRoutes(std::ostream& messages, const std::string& path);
