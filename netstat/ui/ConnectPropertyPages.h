#pragma once
// The property bar below the connections list: the selected connection, its
// owning process and the files mapped into that process. Process details are
// gathered on a worker (CProcessDetailsSource) and shown when they arrive.
#include <QTabWidget>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "netstat/Connection.h"
#include "netstat/ui/ProcessDetails.h"

class CExtReportCtrl;
class CProcessIconCache;
class ICountryLookup;
class QFormLayout;
class QLabel;
class QToolBar;

// Open the folder, show the file's properties, search the web for the name:
// the tool-bar commands of the process and modules pages.
void OpenContainingFolder(const std::string& path, QWidget* parent);
void ShowFileProperties(const std::string& path, QWidget* parent);
// The "WebSearch" address with the name as its query text.
QString WebSearchAddress(const std::string& name);

// Label/value rows of a property page.
class CPropertyFields : public QWidget {
    Q_OBJECT
public:
    explicit CPropertyFields(QWidget* parent = nullptr);
    // Adds a row; returns its value label.
    QLabel* AddField(const QString& title);
    void ClearValues();

private:
    QFormLayout* m_form;
    QVector<QLabel*> m_values;
};

class CConnectInfoPropertyPage : public CPropertyFields {
    Q_OBJECT
public:
    CConnectInfoPropertyPage(ICountryLookup& countries, QWidget* parent = nullptr);
    void Fill(const CConnection& record, const std::string& timestampFormat);

private:
    ICountryLookup& m_countries;
    QLabel *m_protocol, *m_state, *m_localAddress, *m_localPort, *m_remoteAddress, *m_remotePort, *m_hostName,
        *m_country, *m_timestamp;
};

class CConnectPropertyPage : public QWidget {
    Q_OBJECT
public:
    CConnectPropertyPage(ICountryLookup& countries, QWidget* parent = nullptr);
    void Show(const CConnection& record, const std::string& timestampFormat);
    // Shows no connection: empty fields, nothing to send.
    void Clear();
    CConnectInfoPropertyPage* Info() const { return m_info; }

signals:
    void sendIp(const QString& text, int tool);

private:
    CConnectInfoPropertyPage* m_info;
    QToolBar* m_bar;
    QString m_remote;  // the shown record's remote address; empty while none is shown
};

class CProcessInfoPropertyPage : public CPropertyFields {
    Q_OBJECT
public:
    CProcessInfoPropertyPage(CProcessIconCache& icons, QWidget* parent = nullptr);
    void Fill(const CProcessDetails& details);

private:
    CProcessIconCache& m_icons;
    QLabel *m_nameIcon, *m_name, *m_path, *m_product, *m_productVersion, *m_company, *m_copyright, *m_fileVersion,
        *m_description, *m_created, *m_priority, *m_parentIcon, *m_parent, *m_parentPath;
};

class CProcessPropertyPage : public QWidget {
    Q_OBJECT
public:
    CProcessPropertyPage(CProcessIconCache& icons, QWidget* parent = nullptr);
    // Remembers the pid; the details follow through Fill.
    void SetPid(int32_t pid) { m_pid = pid; }
    int32_t Pid() const { return m_pid; }
    void Fill(const CProcessDetails& details);
    // Shows no process: empty fields, nothing to terminate.
    void Clear();
    CProcessInfoPropertyPage* Info() const { return m_info; }

signals:
    // The terminate button; the owner checks the rights and ends the process.
    void terminateRequested(int32_t pid);

private:
    CProcessInfoPropertyPage* m_info;
    int32_t m_pid = -1;
    std::string m_path;
    std::string m_name;
};

class CModulePropertyPage : public QWidget {
    Q_OBJECT
public:
    explicit CModulePropertyPage(QWidget* parent = nullptr);
    int32_t Pid() const { return m_pid; }
    bool VersionsFilled() const { return m_versionsFilled; }
    // Rebuilds the list when the details are of another pid than the one shown.
    bool Fill(const CProcessDetails& details);
    void FillVersions(int32_t pid, const QVector<CModuleVersionRow>& versions);
    void Clear();
    CExtReportCtrl* List() const { return m_list; }
    const std::vector<CProcessModule>& Modules() const { return m_modules; }

private:
    const CProcessModule* SelectedModule() const;

    CExtReportCtrl* m_list;
    int32_t m_pid = -1;
    bool m_versionsFilled = false;
    std::vector<CProcessModule> m_modules;
};

// The tabs: connection always, process and modules with process ids, and a
// close button that hides the bar.
class CConnectPropertyBar : public QTabWidget {
    Q_OBJECT
public:
    CConnectPropertyBar(bool withProcess, ICountryLookup& countries, CProcessIconCache& icons,
                        QWidget* parent = nullptr);

    // Fills every page with the record (process pages once the details are in).
    void Show(const CConnection& record, const std::string& timestampFormat);
    // Empties every page: no row is selected.
    void Clear();

    CConnectPropertyPage* ConnectPage() const { return m_connect; }
    CProcessPropertyPage* ProcessPage() const { return m_process; }
    CModulePropertyPage* ModulePage() const { return m_modules; }

signals:
    void closeRequested();
    void sendIp(const QString& text, int tool);
    void terminateRequested(int32_t pid);

private:
    void OnDetails(const CProcessDetails& details);
    void RequestVersionsIfVisible();

    CConnectPropertyPage* m_connect;
    CProcessPropertyPage* m_process = nullptr;
    CModulePropertyPage* m_modules = nullptr;
    int32_t m_versionsAskedFor = -1;
    CProcessDetailsSource m_details;
};
