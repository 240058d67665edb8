#pragma once
// Which class makes each tool's page. A tool's own UI library registers its
// page at start-up (the application object does it before the main window is
// built); a tool without a registered page gets the built-in page that shows
// its title and an empty list.
#include <functional>

class CPageBase;
class QWidget;

using ToolPageFactory = std::function<CPageBase*(QWidget* parent)>;

void RegisterToolPage(int tool, ToolPageFactory factory);
// True when a page factory is registered for `tool`.
bool HasRegisteredToolPage(int tool);
// The registered page of `tool`, or null when none is registered.
CPageBase* CreateRegisteredToolPage(int tool, QWidget* parent);
