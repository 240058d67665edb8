#pragma once
// The Network tab of IP Config: the machine's host name, domain and IP
// forwarding, and the DNS servers of resolv.conf with their host names. A
// server whose name is not cached yet shows "waiting" and is handed to the
// resolver; a one-second timer fills the names in from the host cache and
// stops when none is pending.
#include <QSet>
#include <functional>
#include <memory>

#include "app/ui/PageBase.h"
#include "core/IpAddress.h"
#include "platform/link/LinkTable.h"

class CExtReportCtrl;
class CQuillHostCache;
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

    void OnRefresh() override;
    void OnSaveReport(const QString& path) override;

    CExtReportCtrl* ParameterList() const { return m_parameters; }
    CExtReportCtrl* ServerList() const { return m_servers; }
    bool IsWaitingForNames() const;

private:
    void FillPendingNames();

    std::unique_ptr<platform::INetworkParameterSource> m_source;
    CQuillHostCache& m_cache;
    NameRequest m_requestName;
    CExtReportCtrl* m_parameters;
    CExtReportCtrl* m_servers;
    QTimer* m_timer;
    QSet<int> m_pendingRows;  // rows of the server list whose name is not known yet
};
