#pragma once
// The shipped help: one HTML page per tool and one for the options, in the
// "help" folder beside the executable, opened in the browser.
#include <QString>

class QWidget;

// The page of a help context (a tool's context, the options' context, or the
// contents page for any other).
QString HelpPageForContext(int context);
// Opens the page of `context`; when no browser takes it, tells the user the
// page's path (false).
bool OpenHelp(QWidget* parent, int context);
