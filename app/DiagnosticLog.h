#pragma once
// The diagnostic log: a plain-text trace of start-up, shutdown and page work,
// meant for support. It is off unless the settings switch it on.
//
// Each line is the caller's function name left-aligned in 36 columns, one
// blank, then the printf-style message. The file is opened, appended to and
// closed for every line, so it can be read or deleted while the program runs
// (a deleted file is created again by the next line). Every failure of the
// log itself is silent: logging never disturbs the program.
#include <string>

// Stores the path and the flag. With the flag set and a non-empty path the
// file is truncated, so each run starts with an empty log; an empty path
// switches logging off.
void ConfigureLog(const std::string& path, bool enabled);

// Appends one line: "<function, padded to 36> <message>\n". A function name
// longer than 36 characters is written whole, still followed by one blank.
void Log(const char* function, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
