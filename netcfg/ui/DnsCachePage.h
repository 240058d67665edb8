#pragma once
// The DNS tab of IP Config: the entries of the machine's caching resolver in
// the DNS record list (times to live in grouped seconds), or, where the
// resolver cannot list them, its own text in the edit box. Flush empties the
// cache, Register makes the resolver re-read its configuration; both need
// administrator rights and refresh the tab afterwards.
#include <memory>

#include "app/ui/PageBase.h"
#include "platform/dnscache/ResolverCache.h"
#include "dns/DnsCache.h"
#include "dns/DnsRecordFormat.h"
#include "core/QuillThread.h"

class CExtReportCtrl;
class QPlainTextEdit;
class QPushButton;

class CDnsCachePage : public CPageBase {
    Q_OBJECT
public:
    // The machine's resolver, or the cache a test gives.
    explicit CDnsCachePage(QWidget* parent = nullptr, std::shared_ptr<CQuillDnsCache> cache = nullptr);
    ~CDnsCachePage() override;

    void OnRefresh() override;
    void OnSaveReport(const QString& path) override;
    void OnFlush();
    void OnRegister();

    CExtReportCtrl* List() const { return m_list; }
    QPlainTextEdit* TextBox() const { return m_text; }
    QPushButton* FlushButton() const { return m_flush; }
    QPushButton* RegisterButton() const { return m_register; }
    bool IsRunning() const { return m_worker.IsRunning() || m_busy; }
    // What Flush and Register act on: the resolver of the last refresh.
    const platform::ResolverCacheRequest& Request() const { return m_request; }

signals:
    // A refresh has put its outcome on the page.
    void refreshed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Runs `operation` (a flush or reload, or nothing) and then a read on the worker.
    void StartWork(std::function<int(const platform::ResolverCacheRequest&)> operation, uint32_t failureText,
                   bool reload);
    void Show(const DnsCacheView& view);
    void ShowText(const QString& text);

    CExtReportCtrl* m_list;
    QPlainTextEdit* m_text;
    QPushButton* m_flush;
    QPushButton* m_register;
    std::shared_ptr<CQuillDnsCache> m_cache;  // used by the worker only
    platform::ResolverCacheRequest m_request; // of the last read, for Flush and Register
    CDnsRecordFormatter m_formatter;
    bool m_shownOnce = false;
    bool m_busy = false;
    CQuillThread m_worker;  // last: joined before the rest goes
};
