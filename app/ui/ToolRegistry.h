#pragma once
// The ten tools of the window and what each brings: its page, its verbs of
// `larkspur report`, its settings group and its help page. Each tool's own
// UI library fills in its entry with its Register<Tool>Tool() function, and
// app/main calls all ten by name, so a tool whose library is not linked is a
// link error. The registry is handed to the window, which builds every page
// from it and refuses a registry that lacks a tool.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CPageBase;
class QWidget;

using ToolPageFactory = std::function<CPageBase*(QWidget* parent)>;

struct ToolRegistration {
    ToolPageFactory makePage;
    // Adds the tool's verbs to the command line; `reportVerbs` names them.
    std::function<void()> registerReportVerbs;
    std::vector<std::string> reportVerbs;
    // The group of the settings file that holds the tool's keys and list layout.
    std::string settingsGroup;
    // The tool's page of the shipped help ("ping.html").
    std::string helpPage;
};

class CToolRegistry {
public:
    // Sets the entry of `tool` (0..9); a second call replaces the first,
    // which is how a test puts a page of its own in place.
    void Add(int tool, ToolRegistration registration);
    // The entry of `tool`, or null when none was added.
    const ToolRegistration* Find(int tool) const;
    // The tools without a complete entry (no page factory or no help page).
    std::vector<int> MissingTools() const;
    // Adds the report verbs of every registered tool.
    void RegisterReportVerbs() const;

private:
    std::array<std::optional<ToolRegistration>, 10> m_tools;
};
