/*
 * Builds the checker list's column table and the cell texts of one item, so the page's list and
 * the report verb use the same columns in the same order. Cells are filled by the HttpColumnIndex
 * values, so the two must stay in step.
 */
#include "tools/HttpItemText.h"

#include "app/Language.h"
#include "app/StringIds.h"

const std::vector<CHttpColumn>& HttpColumns() {
    // Built once on first call and shared afterwards; the entries follow HttpColumnIndex order,
    // because HttpItemTexts writes each cell by that index.
    static const std::vector<CHttpColumn> columns = {
        {IDS_COL_NUMBER, 30, false, "number", true},
        {IDS_HTTP_COL_URL, 150, false, "url", false},
        {IDS_COL_IP_ADDRESS, 95, false, "address", false},
        {IDS_HTTP_COL_STATUS, 100, false, "status", false},
        {IDS_HTTP_COL_UPTIME, 75, true, "uptime", false},
        {IDS_HTTP_COL_LAST_ANSWER, 75, false, "last_answer", false},
        {IDS_COL_COUNTRY, 100, false, "country", false},
        {IDS_HTTP_COL_ENABLED, 30, false, "enabled", false},
        {IDS_HTTP_COL_RESPONSE_TIME, 80, true, "response_ms", true},
    };
    return columns;
}

std::string FormatHttpTime(std::time_t time) {
    std::tm local{};
    localtime_r(&time, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

std::vector<std::string> HttpItemTexts(const CHttpItem& item, int row) {
    std::vector<std::string> texts(kHttpColumnCount);
    texts[kHttpColNumber] = std::to_string(row + 1);
    texts[kHttpColUrl] = item.url;
    // A zero address leaves the cell empty rather than showing a zero address.
    if (!item.address.IsZero()) texts[kHttpColAddress] = item.address.ToText();
    texts[kHttpColStatus] = item.status;
    texts[kHttpColUptime] = FormatHttpUptime(item.timeAlive, item.timeTotal);
    // The last answer time shows only while the item is alive and has a nonzero time; otherwise
    // the cell stays empty.
    if (item.alive && item.lastAnswer) texts[kHttpColLastAnswer] = FormatHttpTime(item.lastAnswer);
    texts[kHttpColCountry] = item.country;
    texts[kHttpColEnabled] = GetString(item.enabled ? IDS_YES : IDS_NO);
    // Empty when there is no response time at all; a value of 0 still shows as "0".
    if (item.responseMs) texts[kHttpColResponseTime] = std::to_string(*item.responseMs);
    return texts;
}
