#pragma once
// The shipped help: one HTML page per tool and one for the options, in the
// "help" folder beside the executable, opened in the browser. The English
// pages lie in "help/" itself, each other language's in "help/<code>/"
// ("help/de/"); a page missing in the language in use opens in English.
#include <QString>

class QWidget;

// The page of a help context: the options' page for the options dialog's
// contexts, else the contents page. A tool's page comes with its
// registration (ToolRegistration::helpPage).
QString HelpPageForContext(int context);
// The file of `page` in the help folder `helpFolder` (ending in "/") for the
// two-letter language `language`: its own folder's when that has the page,
// else the English one.
QString LocalizedHelpFile(const QString& helpFolder, const QString& language, const QString& page);
// Opens `page` of the shipped help in the language in use; when no browser
// takes it, tells the user the page's path (false).
bool OpenHelpPage(QWidget* parent, const QString& page);
// Opens the page of `context`.
bool OpenHelp(QWidget* parent, int context);
