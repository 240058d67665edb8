#pragma once
// Starting the program of a connection rule's Run the program action. The
// parameters are split into arguments first and each placeholder is then
// replaced inside its own argument, so a host, process or country name can
// never end an argument, add one, or reach a shell (there is none: the
// launcher spawns an argv).
#include <string>
#include <vector>

#include "core/CommandLine.h"
#include "monitor/ConRule.h"
#include "netstat/Connection.h"
#include "platform/launch/ProgramLauncher.h"

// The values of %LOC_ADDR%, %LOC_PORT%, %REM_ADDR%, %REM_PORT%, %PID%,
// %PROCESS%, %HOSTNAME%, %COUNTRY% and %CCODE% for one record.
PlaceholderValues ConnectionPlaceholders(const CConnection& record);

// The argument vector of a connection rule's program: the command as one word
// (a path with blanks stays whole), then its split and expanded parameters.
// Empty when the rule has no command.
std::vector<std::string> ConnectionProgramArguments(const CConRule& rule, const CConnection& record);

// Runs the rule's program for the record; the rule's command window switch
// chooses a terminal window (on) or a detached start (off). False when nothing
// was started; callers ignore it.
bool LaunchConnectionProgram(platform::IProgramLauncher& launcher, const CConRule& rule,
                             const CConnection& record);
