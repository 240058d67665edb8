/*
 * Runs the "http" report verb and maps the checker's settings to options. The verb checks the URLs
 * first, then builds a checker with an answer counter as observer. It adds the stored and given
 * items and starts one pass. It then waits until every enabled item has been checked or a deadline
 * passes, and reports the items as a table in column order.
 */
#include "tools/HttpReport.h"

#include <algorithm>
#include <chrono>

#include "app/Language.h"
#include "app/SettingsKeys.h"
#include "app/StringIds.h"
#include "app/XmlSettings.h"
#include "monitor/XmlDatabase.h"
#include "tools/HttpAnswerCounter.h"
#include "tools/HttpItemText.h"
#include "tools/HttpUrl.h"

namespace {

// Every check ends by adding its period to the item's total time.
bool AllChecked(const CHttpChecker& checker, const std::vector<CHttpItemData>& before) {
    // Items are compared with the snapshot by index, so this relies on the checker keeping the
    // same items in the same order during the pass.
    const std::vector<CHttpItem> items = checker.Items();
    for (size_t i = 0; i < items.size(); ++i)
        if (before[i].enabled && items[i].timeTotal == before[i].timeTotal) return false;
    return true;
}

report::Table MakeTable(const std::vector<CHttpItem>& items) {
    report::Table table;
    for (const CHttpColumn& column : HttpColumns()) table.columns.push_back({column.key, GetString(column.title), column.numeric});
    for (size_t row = 0; row < items.size(); ++row) table.rows.push_back(HttpItemTexts(items[row], int(row)));
    return table;
}

}  // namespace

CHttpCheckerOptions HttpCheckerOptionsFromSettings() {
    CHttpCheckerSettings& settings = AppSettings().HttpChecker;
    CHttpCheckerOptions options;
    // The setting is clamped to 1–120 seconds before conversion: 0 gives 1000 ms, 300 gives 120000
    // ms.
    options.timeoutMs = uint32_t(std::clamp(settings.Timeout.Get(), 1, 120)) * 1000;
    options.keepIp = settings.KeepIp.Get() != 0;
    options.userAgent = settings.UseUserAgent.Get() ? settings.UserAgent.Get() : std::string();
    options.referer = settings.UseReferer.Get() ? settings.Referer.Get() : std::string();
    // Clamped to 1 to kMaxThreads. The report then overrides it to kMaxThreads.
    options.threadCount = size_t(std::clamp(settings.ThreadCount.Get(), 1, int(CHttpChecker::kMaxThreads)));
    return options;
}

int RunHttpReport(const report::Arguments& args, report::Document& out, std::string& error,
                  const CHttpChecker::RequestFactory& requests, IDatabase& store) {
    const bool stored = args.Has("--stored");
    if (args.positional.empty() && !stored) {
        error = GetString(IDS_HTTP_REPORT_NO_URLS);
        return report::kExitUsage;
    }
    for (const std::string& url : args.positional) {
        // A nonzero result is the string id of the problem. The first bad URL ends the verb with a
        // usage exit before anything is loaded or checked.
        if (const uint32_t problem = CheckHttpUrl(url)) {
            error = UrlForMessage(url) + ": " + GetString(problem);
            return report::kExitUsage;
        }
    }
    AppSettings().HttpChecker.Load(CXmlSettings::GetInstance());
    CHttpChecker checker(requests);
    CHttpAnswerCounter answers;
    checker.SetObserver(&answers);
    CHttpCheckerOptions options = HttpCheckerOptionsFromSettings();
    options.threadCount = CHttpChecker::kMaxThreads;  // one pass, as fast as the pool allows
    checker.SetOptions(options);
    // Stored items are loaded before the positional URLs are added, so the given URLs come after
    // them in the table.
    if (stored) store.LoadHttpItems(checker);
    for (const std::string& url : args.positional) {
        CHttpItemData item;
        item.url = url;
        item.methodPost = false;
        item.enabled = true;
        // A period of 1 minute means each item is queued on the first pass that Start sets up.
        item.period = 1;
        checker.AddHttpItem(item);
    }
    const std::vector<CHttpItemData> before = checker.GetHttpItems();
    // Start queues every enabled item (their minute counters start at their
    // periods); each check ends within its time-outs, so this loop ends.
    checker.Start();
    // A safety net for workers that could not start: items left unchecked
    // are reported with an empty status.
    const auto perCheck = std::chrono::milliseconds(3 * uint64_t(options.timeoutMs) + 2000);
    // perCheck is three time-outs plus two seconds. With a 10000 ms time-out it is 32000 ms, and
    // with 9 items on 4 threads the deadline is 32000 × (9/4 + 1) = 96 s. Disabled items count in
    // before.size() too.
    const auto deadline = std::chrono::steady_clock::now() + perCheck * (before.size() / options.threadCount + 1);
    while (!AllChecked(checker, before) && std::chrono::steady_clock::now() < deadline) {
        // The count is read before the tick, so the wait ends at the next answer or after 200 ms,
        // whichever comes first.
        const int seen = answers.Count();
        checker.OnDispatchTick();
        answers.WaitFor(seen + 1, std::chrono::milliseconds(200));
    }
    checker.Stop();

    out.title = GetString(IDS_TOOL_HTTP_CHECKER);
    report::Section section;
    section.table = MakeTable(checker.Items());
    out.sections.push_back(std::move(section));
    return report::kExitOk;
}

void RegisterHttpReportVerbs() {
    report::Verb verb;
    verb.name = "http";
    verb.arguments = "[URL ...]";
    verb.summary = "check web addresses once (or the stored list) and report their status";
    verb.options = {{"--stored", "", "check the HTTP checker's stored items"}};
    verb.run = [](const report::Arguments& args, report::Document& out, std::string& error) {
        // The registered verb uses the checker's default requests and the database singleton.
        // Tests can call RunHttpReport with others.
        return RunHttpReport(args, out, error, CHttpChecker::DefaultRequests(), CXmlDatabase::GetInstance());
    };
    report::RegisterVerb(std::move(verb));
}
