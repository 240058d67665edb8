#include "app/main/StartArguments.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

namespace {
// The toolkit's own options of a widget program (QApplication and the X11
// and Wayland platforms), each with the value word it takes. A desktop
// session restores a program with "-session ID", so these stay accepted.
constexpr std::array<std::string_view, 13> kValueOptions = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "style", "stylesheet", "session",
    "display", "geometry", "qwindowgeometry", "qwindowtitle", "qwindowicon", "name"};
constexpr std::array<std::string_view, 5> kFlagOptions = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

template <size_t N>
bool Contains(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}
}  // namespace

StartDecision DecideStart(const std::vector<std::string>& words) {
    StartDecision decision;
    if (words.size() == 1 && (words[0] == "--version" || words[0] == "-V")) {
        decision.request = StartRequest::kVersion;
        return decision;
    }
    for (size_t index = 0; index < words.size(); ++index) {
        std::string_view word = words[index];
        // The toolkit reads "--style" as "-style" and "-style=NAME" as well.
        std::string_view name = word;
        if (name.substr(0, 2) == "--") name.remove_prefix(2);
        else if (name.substr(0, 1) == "-") name.remove_prefix(1);
        else name = {};
        const size_t equals = name.find('=');
        const bool inlineValue = equals != std::string_view::npos;
        if (inlineValue) name = name.substr(0, equals);
        if (!name.empty() && Contains(kValueOptions, name) && (inlineValue || index + 1 < words.size())) {
            if (name == "platform") decision.platformGiven = true;
            if (!inlineValue) ++index;
            continue;
        }
        if (!name.empty() && !inlineValue && Contains(kFlagOptions, name)) continue;
        decision.request = StartRequest::kUsage;
        decision.unknown = words[index];
        return decision;
    }
    return decision;
}

bool HasGraphicalSession() { return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM"); }
