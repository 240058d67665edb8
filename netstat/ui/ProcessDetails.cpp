/*
 * Gathers process details and module version strings on a background worker and posts each answer
 * back to the object's thread as a signal. An atomic serial number ties every answer to its
 * request. Request increments the serial, and a worker job or posted answer whose serial no longer
 * matches is dropped. RequestModuleVersions reuses the current serial, so a later Request cancels
 * it as well.
 */
#include "netstat/ui/ProcessDetails.h"

#include "controls/UiPost.h"
#include "platform/process/ModuleVersion.h"

namespace {
constexpr const char* kVersionNames[] = {"ProductName",    "ProductVersion", "CompanyName",
                                         "LegalCopyright", "FileVersion",    "FileDescription"};
}  // namespace

CProcessDetailsSource::CProcessDetailsSource(QObject* parent) : QObject(parent) {}

CProcessDetailsSource::~CProcessDetailsSource() = default;

CProcessDetails CProcessDetailsSource::Gather(int32_t pid) {
    CProcessDetails details;
    details.pid = pid;
    CProcessInfo info(pid);
    info.Fill(true);
    details.name = info.Name();
    details.path = info.Path();
    details.priorityClass = info.PriorityClass();
    details.creationTime = info.CreationTime();
    details.parentPid = info.ParentPid();
    details.modules = info.Modules();
    // The parent is read only for a positive parent pid, and counts as found only when its name
    // could be read.
    if (details.parentPid > 0) {
        CProcessInfo parent(details.parentPid);
        parent.Fill(false);
        details.parentFound = !parent.Name().empty();
        details.parentName = parent.Name();
        details.parentPath = parent.Path();
    }
    CModuleVersion version;
    // When the path is empty or loading fails, every key gets "", so versions always holds one
    // pair per kVersionNames entry, in that order.
    const bool loaded = !details.path.empty() && version.Load(details.path);
    for (const char* name : kVersionNames) details.versions.emplace_back(name, loaded ? version.String(name) : "");
    return details;
}

CModuleVersionRow CProcessDetailsSource::ModuleVersion(const std::string& path) {
    CModuleVersion version;
    // A module whose versions cannot be loaded gives an all-empty row.
    if (!version.Load(path)) return {};
    return {version.String("CompanyName"), version.String("FileVersion"), version.String("FileDescription")};
}

void CProcessDetailsSource::Request(int32_t pid) {
    const uint64_t serial = ++m_serial;
    // Queued jobs that have not started are discarded, since a new pid makes them stale.
    m_worker.DropPending();
    m_worker.Post([this, post = MakeUiPoster(this), pid, serial] {
        // Checked again before the slow gathering, in case another request came in while this job
        // waited.
        if (serial != m_serial) return;
        CProcessDetails details = Gather(pid);
        post([this, details = std::move(details), serial] {
            if (serial == m_serial) emit detailsReady(details);
        });
    });
}

void CProcessDetailsSource::RequestModuleVersions(int32_t pid, const std::vector<CProcessModule>& modules) {
    const uint64_t serial = m_serial;
    m_worker.Post([this, post = MakeUiPoster(this), pid, modules, serial] {
        QVector<CModuleVersionRow> versions;
        versions.reserve(int(modules.size()));
        for (const CProcessModule& module : modules) {
            // Checked for each module, so a new request stops a long module list early.
            if (serial != m_serial) return;  // another process was asked for meanwhile
            versions.push_back(ModuleVersion(module.path));
        }
        post([this, pid, versions, serial] {
            if (serial == m_serial) emit moduleVersionsReady(pid, versions);
        });
    });
}
