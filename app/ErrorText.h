#pragma once
// The text of an error code as the user reads it: the loaded language's text
// for the program's own codes (a symbolic link it refused to follow), the
// system's message for errno values.
#include <string>

std::string ErrorText(int code);
