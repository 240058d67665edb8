#pragma once
// The command-line front end: `larkspur --help` and
// `larkspur report VERB [ARG ...] [--OPTION VALUE ...] [--format F] [-o FILE]`.
//
// It runs before any Qt application object exists, so it needs no display.
// It parses the words, prints help, prepares the run (settings read-only,
// language texts), runs the verb, formats its document (ReportFormat.h) and
// writes it to standard output or, only when the verb succeeded, atomically
// to the -o file. Exit statuses: 0 done (help included), 1 the verb failed or
// the output could not be written, 2 bad words (verb, option, value, missing
// or extra arguments). Help goes to standard output, every error as one line
// (plus a hint at --help for bad words) to standard error. These lines are
// fixed English, like the option names they explain.
//
// Options: "--name value" or "--name=value"; a flag takes no value; "--"
// ends the options. Format: --format, else html when -o names an .htm/.html
// file, else txt.
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "app/ReportWriter.h"

namespace report {

// True when the words after the program name ask for the command line
// ("report", "--help", "-h") instead of the window.
bool IsCommandLine(const std::vector<std::string>& words);

struct CommandLineHooks {
    // Readies settings and language texts before a verb runs; false with a
    // reason stops the run with status 1. Empty: PrepareReportRun.
    std::function<bool(std::string& error)> prepare;
    // Time stamp of HTML reports; empty: now.
    CReportWriter::Clock clock;
};

// Runs the command line on the words after the program name; the exit status.
int RunCommandLine(const std::vector<std::string>& words, std::ostream& out, std::ostream& err,
                   const CommandLineHooks& hooks = {});

// The program's own preparation of a report run: the data folder's settings
// file opened read-only (never created or written), every settings group
// loaded from it, and the language file the settings name (else the default
// one) loaded from the program folder.
bool PrepareReportRun(std::string& error);

}  // namespace report
