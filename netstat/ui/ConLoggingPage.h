#pragma once
// The log tab of the NetStat tool: it writes the connection log (through the
// log listener the connections page feeds) and shows the log files
// (CLogBrowserPage). Lines of the shown file arrive in the list as they are
// written.
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "logs/ui/LogBrowserPage.h"
#include "netstat/ConnectListener.h"
#include "netstat/ConnectionLog.h"

class CConLoggingPage : public CLogBrowserPage, private IConnectionLogSink {
    Q_OBJECT
public:
    // Logs into the data folder's "logs-netstat" folder.
    explicit CConLoggingPage(QWidget* parent = nullptr);
    // Logs through `options` (tests: their own folder and clock).
    CConLoggingPage(CConnectionLogOptions options, QWidget* parent = nullptr);
    ~CConLoggingPage() override;

    // The connections page passes new, changed and closed records to it;
    // entries are queued only while the "Logging" setting is on.
    IConnectListener* LogListener();

    // Visits every open connection of the table.
    using PresentRecords = std::function<void(const std::function<void(const CConnection&)>&)>;
    // Whenever logging begins (now, when "Logging" is on, or later when it is
    // switched on) every connection already there gets a "Present" line, so
    // the day's log never has a "Removed" line without an opening one.
    void SetPresentRecords(PresentRecords records);

    void OnOptions() override;

    const CConnectionLog& Writer() const { return *m_log; }

private:
    class CSettingListener;

    bool IsLoggingOn() const override;
    void SetLoggingOn(bool on) override;
    CLogDay Today() const override { return m_log->Today(); }
    void WhileNoLineIsWritten(const std::function<void()>& body) override { m_log->WhileNoLineIsWritten(body); }
    void OnLogLineWritten(const CConnectionLogEntry& entry, const CLogDay& day) override;

    std::unique_ptr<CConnectionLog> m_log;
    std::unique_ptr<CSettingListener> m_listener;
};
