#pragma once
// What the process and modules pages show, gathered on a worker thread: the
// process and its parent from /proc, the version strings of its executable
// from the package database (slow on first use) and its mapped files, then
// in a second step the version strings of every module.
#include <QObject>
#include <QString>
#include <QVector>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/BackgroundWorker.h"
#include "platform/process/ProcessInfo.h"

struct CProcessDetails {
    int32_t pid = -1;
    std::string name;
    std::string path;
    std::optional<uint32_t> priorityClass;
    std::optional<int64_t> creationTime;
    int32_t parentPid = 0;
    bool parentFound = false;  // the parent could be read
    std::string parentName;
    std::string parentPath;
    // "ProductName", "ProductVersion", "CompanyName", "LegalCopyright",
    // "FileVersion", "FileDescription" of the executable.
    std::vector<std::pair<std::string, std::string>> versions;
    std::vector<CProcessModule> modules;
};

struct CModuleVersionRow {
    std::string company, fileVersion, description;
};

class CProcessDetailsSource : public QObject {
    Q_OBJECT
public:
    explicit CProcessDetailsSource(QObject* parent = nullptr);
    ~CProcessDetailsSource() override;

    // Gathers the details of the pid; a newer request makes older answers stale.
    void Request(int32_t pid);
    // Reads the version strings of the modules of the last answer.
    void RequestModuleVersions(int32_t pid, const std::vector<CProcessModule>& modules);

    // The work itself, on the calling thread.
    static CProcessDetails Gather(int32_t pid);
    static CModuleVersionRow ModuleVersion(const std::string& path);

signals:
    void detailsReady(const CProcessDetails& details);
    void moduleVersionsReady(int32_t pid, const QVector<CModuleVersionRow>& versions);

private:
    std::atomic<uint64_t> m_serial{0};
    CBackgroundWorker m_worker;  // last: stopped before the rest goes
};

Q_DECLARE_METATYPE(CProcessDetails)
