#pragma once
// Starting a program given as one command text (ARP rules): the first word is
// the program, the others its arguments, each placeholder replaced inside its
// own argument, so a replaced value can never end an argument, add one, or
// reach a shell (there is none: the launcher spawns an argv). The connection
// rules' programs are built the same way (netstat/ConnectionProgram.h).
#include <string>
#include <vector>

#include "core/CommandLine.h"
#include "platform/launch/ProgramLauncher.h"

// A text whose program cannot be found starts nothing.
std::vector<std::string> CommandTextArguments(const std::string& commandText, const PlaceholderValues& values);
bool LaunchCommandText(platform::IProgramLauncher& launcher, const std::string& commandText,
                       const PlaceholderValues& values, bool inTerminal);
