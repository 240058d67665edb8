#pragma once
// The Network tab of IP Config: the machine's host name, domain and IP
// forwarding, and the DNS servers of resolv.conf with their host names. A
// server whose name is not cached yet shows "waiting" and is handed to the
// resolver; a one-second timer fills the names in from the host cache and
// stops when none is pending. "External IP" asks the address-echo URL of the
// options for the address the internet sees, on a worker thread; without a
// URL it says so and sends nothing.
#include <QSet>
#include <atomic>
#include <functional>
#include <memory>

#include "app/ui/PageBase.h"
#include "platform/IpAddress.h"
#include "core/QuillThread.h"
#include "netcfg/ExternalAddress.h"
#include "platform/link/LinkTable.h"

class CExtReportCtrl;
class CQuillHostCache;
class QLineEdit;
class QPushButton;
class QTimer;

class CNetworkPage : public CPageBase {
    Q_OBJECT
public:
    using NameRequest = std::function<void(const CIpAddress&)>;

    // Null arguments use the machine's parameters, the process-wide host
    // cache and its resolver; tests pass their own.
    explicit CNetworkPage(QWidget* parent = nullptr,
                          std::unique_ptr<platform::INetworkParameterSource> source = nullptr,
                          CQuillHostCache* cache = nullptr, NameRequest requestName = nullptr);
    ~CNetworkPage() override;

    void OnRefresh() override;
    void OnOptions() override;
    // The "External IP" button: starts the query unless one runs.
    void OnExternalAddress();
    // Replaces the HTTP GET and the time-out of the external-address query (tests).
    void SetAddressQuery(ExternalAddressQuery::Get get, int timeoutMs);
    void OnSaveReport(const QString& path) override;

    CExtReportCtrl* ParameterList() const { return m_parameters; }
    CExtReportCtrl* ServerList() const { return m_servers; }
    bool IsWaitingForNames() const;
    QPushButton* ExternalButton() const { return m_externalButton; }
    QLineEdit* ExternalAddress() const { return m_externalAddress; }

signals:
    // The external-address query ended and its text is shown.
    void externalAddressDone();

private:
    void FillPendingNames();
    void ShowExternalAddress(const ExternalAddressResult& result);

    std::unique_ptr<platform::INetworkParameterSource> m_source;
    CQuillHostCache& m_cache;
    NameRequest m_requestName;
    CExtReportCtrl* m_parameters;
    CExtReportCtrl* m_servers;
    QTimer* m_timer;
    QSet<int> m_pendingRows;  // rows of the server list whose name is not known yet
    QPushButton* m_externalButton;
    QLineEdit* m_externalAddress;
    ExternalAddressQuery::Get m_get = HttpsGet;
    int m_timeoutMs = 10000;
    CQuillThread m_query;  // last: joined before the rest goes
};
