#pragma once
// The log tab of the ARP tool: the cache page hands it every added, changed
// and removed entry; while the ARP "Logging" setting is on each becomes a
// line of the day's file under "logs-arp" (CArpLog) and, when the list shows
// that day, a row. The tree and list of the log files are CLogBrowserPage's.
#include <memory>

#include "arp/ArpLog.h"
#include "arp/QuillArpTable.h"
#include "logs/ui/LogBrowserPage.h"

class CArpLoggingPage : public CLogBrowserPage, public IArpListener, private IArpLogSink {
    Q_OBJECT
public:
    // Logs into `options.folder` (the data folder's "logs-arp" when empty).
    explicit CArpLoggingPage(CArpLogOptions options = {}, QWidget* parent = nullptr);
    ~CArpLoggingPage() override;

    const CArpLog& Writer() const { return *m_log; }

    // IArpListener, on the user-interface thread.
    void OnEntryAdded(CArpEntry& entry) override { Queue(entry, kArpLogAdded); }
    void OnEntryChanged(CArpEntry& entry) override { Queue(entry, kArpLogChanged); }
    void OnEntryRemoved(CArpEntry& entry) override { Queue(entry, kArpLogRemoved); }
    void OnRuleMatched(const CArpRule&, CArpEntry&) override {}
    void OnRulesChanged() override {}

private:
    void Queue(const CArpEntry& entry, uint32_t event);
    bool IsLoggingOn() const override;
    void SetLoggingOn(bool on) override;
    CLogDay Today() const override { return m_log->Today(); }
    void WhileNoLineIsWritten(const std::function<void()>& body) override { m_log->WhileNoLineIsWritten(body); }
    void OnLogLineWritten(const CArpLogEntry& entry, const CLogDay& day) override;

    std::unique_ptr<CArpLog> m_log;
};
