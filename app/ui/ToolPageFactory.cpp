/*
 * Keeps a registry of page factories keyed by tool number, which pages are later created from.
 */
#include "app/ui/ToolPageFactory.h"

#include <map>

namespace {
std::map<int, ToolPageFactory>& Factories() {
    static std::map<int, ToolPageFactory> factories;
    return factories;
}
}  // namespace

// Registering a tool again replaces its earlier factory.
void RegisterToolPage(int tool, ToolPageFactory factory) { Factories()[tool] = std::move(factory); }

bool HasRegisteredToolPage(int tool) {
    auto found = Factories().find(tool);
    // A registered but empty function counts as not registered.
    return found != Factories().end() && found->second;
}

CPageBase* CreateRegisteredToolPage(int tool, QWidget* parent) {
    auto found = Factories().find(tool);
    return found == Factories().end() || !found->second ? nullptr : found->second(parent);
}
