/*
 * Keeps at most one registration per tool index in a fixed array of ten optional slots. Add checks
 * the index and replaces any earlier entry, Find returns a pointer into the array, and
 * MissingTools and RegisterReportVerbs both walk every slot.
 */
#include "app/ui/ToolRegistry.h"

#include <stdexcept>

#include "app/ui/Commands.h"

// Ties tool::Count to the array size of ten, so the loop in MissingTools covers every slot.
static_assert(tool::Count == 10, "the registry holds one entry per tool");

void CToolRegistry::Add(int tool, ToolRegistration registration) {
    if (!IsToolIndex(tool)) throw std::out_of_range("no tool " + std::to_string(tool));
    m_tools[tool] = std::move(registration);
}

const ToolRegistration* CToolRegistry::Find(int tool) const {
    return IsToolIndex(tool) && m_tools[tool] ? &*m_tools[tool] : nullptr;
}

std::vector<int> CToolRegistry::MissingTools() const {
    std::vector<int> missing;
    for (int tool = 0; tool < tool::Count; ++tool) {
        const ToolRegistration* entry = Find(tool);
        if (!entry || !entry->makePage || entry->helpPage.empty()) missing.push_back(tool);
    }
    return missing;
}

void CToolRegistry::RegisterReportVerbs() const {
    for (const std::optional<ToolRegistration>& entry : m_tools) {
        if (entry && entry->registerReportVerbs) entry->registerReportVerbs();
    }
}
