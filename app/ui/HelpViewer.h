#pragma once
// The shipped help: one HTML page per tool and one for the options, in the
// "help" folder beside the executable, opened in the browser.
#include <QString>

// The page of a help context (a tool's context, the options' context, or the
// contents page for any other).
QString HelpPageForContext(int context);
// Opens the page of `context`; false when it could not be handed to the browser.
bool OpenHelp(int context);
