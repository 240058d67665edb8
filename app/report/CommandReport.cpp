/*
 * Keeps the verbs of `larkspur report` in one registry ordered by name, and rearranges a report
 * table to the column widths and order a page stored in its settings.
 */
#include "app/report/CommandReport.h"

#include <algorithm>

#include "app/SettingsKeys.h"
#include "app/XmlSettings.h"

namespace report {
namespace {

// A function-local static, so a RegisterVerb call from any translation unit finds the map already
// built; std::map keeps the names sorted, which gives AllVerbs its order.
std::map<std::string, Verb>& Registry()
{
    static std::map<std::string, Verb> verbs;
    return verbs;
}

}  // namespace

void ApplyStoredColumns(Table& table, const std::string& settingsGroup)
{
    const CXmlSettings& settings = CXmlSettings::GetInstance();
    int count = 0;
    // count is the length of the leading run of columns that are not JSON-only: five columns whose
    // last is JSON-only give 4, and only these four take stored settings.
    while (count < static_cast<int>(table.columns.size()) && table.columns[count].shown != Column::Shown::kJsonOnly)
        ++count;
    std::vector<int> widths;
    for (int column = 0; column < count; ++column)
        widths.push_back(table.columns[column].width);
    // widths holds the current widths before the call and is read back after it, so an entry the
    // call leaves alone keeps its old width.
    settings.ReadColumnWidths(settingsGroup, SettingsNames::kColumnsWidth, widths);
    for (int column = 0; column < count; ++column)
        table.columns[column].width = widths[column];

    // With order {2,0,1} and count 3, the columns become old 2, 0, 1, then the JSON-only tail
    // unchanged; each row's cells move the same way, and a row too short for an index gets an
    // empty cell.
    const auto order = settings.ReadColumnOrder(settingsGroup, SettingsNames::kColumnsOrder, count);
    if (!order)
        return;
    std::vector<Column> columns;
    for (int logical : *order)
        columns.push_back(table.columns[logical]);
    for (size_t column = count; column < table.columns.size(); ++column)
        columns.push_back(table.columns[column]);
    table.columns = std::move(columns);
    for (auto& row : table.rows) {
        std::vector<std::string> cells;
        for (int logical : *order)
            cells.push_back(logical < static_cast<int>(row.size()) ? std::move(row[logical]) : std::string());
        for (size_t column = count; column < row.size(); ++column)
            cells.push_back(std::move(row[column]));
        row = std::move(cells);
    }
}

void RegisterVerb(Verb verb)
{
    std::string name = verb.name;
    // The key is copied first, so it does not depend on verb after verb has been moved from.
    Registry()[name] = std::move(verb);
}

const Verb* FindVerb(const std::string& name)
{
    const auto it = Registry().find(name);
    // The pointer stays valid while the entry exists, because std::map does not move its nodes
    // when other verbs are added.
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
