#include "app/report/CommandReport.h"

#include <algorithm>

#include "app/SettingsKeys.h"
#include "app/XmlSettings.h"

namespace report {
namespace {

std::map<std::string, Verb>& Registry()
{
    static std::map<std::string, Verb> verbs;
    return verbs;
}

}  // namespace

void ApplyStoredColumns(Table& table, const std::string& settingsGroup)
{
    const CXmlSettings& settings = CXmlSettings::GetInstance();
    const int count = static_cast<int>(table.columns.size());
    std::vector<int> widths;
    for (const Column& column : table.columns)
        widths.push_back(column.width);
    settings.ReadColumnWidths(settingsGroup, SettingsNames::kColumnsWidth, widths);
    for (int column = 0; column < count; ++column)
        table.columns[column].width = widths[column];

    const auto order = settings.ReadColumnOrder(settingsGroup, SettingsNames::kColumnsOrder, count);
    if (!order)
        return;
    std::vector<Column> columns;
    for (int logical : *order)
        columns.push_back(table.columns[logical]);
    table.columns = std::move(columns);
    for (auto& row : table.rows) {
        std::vector<std::string> cells;
        for (int logical : *order)
            cells.push_back(logical < static_cast<int>(row.size()) ? std::move(row[logical]) : std::string());
        row = std::move(cells);
    }
}

void RegisterVerb(Verb verb)
{
    std::string name = verb.name;
    Registry()[name] = std::move(verb);
}

const Verb* FindVerb(const std::string& name)
{
    const auto it = Registry().find(name);
    return it == Registry().end() ? nullptr : &it->second;
}

std::vector<const Verb*> AllVerbs()
{
    std::vector<const Verb*> verbs;
    for (const auto& [name, verb] : Registry())
        verbs.push_back(&verb);
    return verbs;
}

}  // namespace report
