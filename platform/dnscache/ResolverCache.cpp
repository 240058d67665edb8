#include "platform/dnscache/ResolverCache.h"

#include <dirent.h>
#include <signal.h>

#include <cerrno>
#include <fstream>

#include "platform/launch/CommandOutput.h"

namespace platform {
namespace {
constexpr uint32_t kToolTimeoutMs = 15000;

std::vector<std::string> UnboundControl(const std::string& config, std::vector<std::string> words) {
    std::vector<std::string> argv = {"unbound-control"};
    if (!config.empty()) {
        argv.push_back("-c");
        argv.push_back(config);
    }
    argv.insert(argv.end(), words.begin(), words.end());
    return argv;
}

// 0 when the tool ran and succeeded, else an errno value.
int RunTool(const std::vector<std::string>& argv, std::string* text = nullptr) {
    const CommandOutput output = RunCommandOutput(argv, kToolTimeoutMs);
    if (text) *text = output.text;
    if (output.error) return output.error;
    return output.exitCode == 0 ? 0 : EIO;
}

std::string CommandName(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(file, name);
    return name;
}

pid_t FindProcess(const std::string& name) {
    DIR* proc = opendir("/proc");
    if (!proc) return 0;
    pid_t found = 0;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        if (CommandName(pid_t(pid)) == name) {
            found = pid_t(pid);
            break;
        }
    }
    closedir(proc);
    return found;
}

// The lines of unbound's record cache, between its start and end marks.
std::string UnboundRecords(const std::string& dump) {
    const std::string start = "START_RRSET_CACHE", end = "END_RRSET_CACHE";
    const size_t from = dump.find(start);
    if (from == std::string::npos) return {};
    const size_t to = dump.find(end, from);
    return dump.substr(from + start.size(), (to == std::string::npos ? dump.size() : to) - from - start.size());
}

bool ValidConfigPath(const std::string& path) { return path.empty() || path.front() == '/'; }

class CResolverCache final : public IResolverCache {
public:
    explicit CResolverCache(ResolverCacheConfig config) : m_config(std::move(config)) {
        m_request.unboundConfig = m_config.unboundConfig;
    }

    ResolverCacheContent Read() override {
        ResolverCacheContent content;
        m_request.resolver = CachingResolver::None;
        for (CachingResolver resolver : m_config.tried) {
            if (TryRead(resolver, content)) {
                content.resolver = resolver;
                m_request.resolver = resolver;
                m_request.dnsmasqPid = content.dnsmasqPid;
                return content;
            }
        }
        return content;
    }

    ResolverCacheRequest Request() const override { return m_request; }

private:
    bool TryRead(CachingResolver resolver, ResolverCacheContent& content) {
        std::string text;
        switch (resolver) {
        case CachingResolver::Unbound:
            if (!ValidConfigPath(m_config.unboundConfig) ||
                RunTool(UnboundControl(m_config.unboundConfig, {"status"})) != 0)
                return false;
            content.error = RunTool(UnboundControl(m_config.unboundConfig, {"dump_cache"}), &text);
            content.listed = content.error == 0;
            if (content.listed) content.zoneText = UnboundRecords(text);
            return true;
        case CachingResolver::Resolved:
            if (RunTool({"resolvectl", "statistics"}, &text) != 0) return false;
            content.text = text;
            return true;
        case CachingResolver::Dnsmasq:
            content.dnsmasqPid = FindProcess("dnsmasq");
            return content.dnsmasqPid > 0;
        case CachingResolver::Nscd:
            if (RunTool({"nscd", "-g"}, &text) != 0) return false;
            content.text = text;
            return true;
        case CachingResolver::None: break;
        }
        return false;
    }

    ResolverCacheConfig m_config;
    ResolverCacheRequest m_request;
};
}  // namespace

const char* CachingResolverName(CachingResolver resolver) {
    switch (resolver) {
    case CachingResolver::Unbound: return "unbound";
    case CachingResolver::Resolved: return "systemd-resolved";
    case CachingResolver::Dnsmasq: return "dnsmasq";
    case CachingResolver::Nscd: return "nscd";
    case CachingResolver::None: break;
    }
    return "";
}

std::unique_ptr<IResolverCache> CreateResolverCache(ResolverCacheConfig config) {
    return std::make_unique<CResolverCache>(std::move(config));
}

int FlushResolverCache(const ResolverCacheRequest& request) {
    switch (request.resolver) {
    case CachingResolver::Unbound: {
        if (!ValidConfigPath(request.unboundConfig)) return EINVAL;
        if (const int rc = RunTool(UnboundControl(request.unboundConfig, {"flush_zone", "."}))) return rc;
        return RunTool(UnboundControl(request.unboundConfig, {"flush_requestlist"}));
    }
    case CachingResolver::Resolved: return RunTool({"resolvectl", "flush-caches"});
    case CachingResolver::Dnsmasq:
        // The pid came from an earlier read: signal it only while it still is dnsmasq.
        if (request.dnsmasqPid <= 1) return EINVAL;
        if (CommandName(request.dnsmasqPid) != "dnsmasq") return ESRCH;
        return kill(request.dnsmasqPid, SIGHUP) == 0 ? 0 : errno;
    case CachingResolver::Nscd: return RunTool({"nscd", "-i", "hosts"});
    case CachingResolver::None: break;
    }
    return EINVAL;
}

int ReloadResolverConfiguration(const ResolverCacheRequest& request) {
    switch (request.resolver) {
    case CachingResolver::Unbound:
        if (!ValidConfigPath(request.unboundConfig)) return EINVAL;
        return RunTool(UnboundControl(request.unboundConfig, {"reload"}));
    case CachingResolver::Resolved: return RunTool({"resolvectl", "reset-server-features"});
    case CachingResolver::None: return EINVAL;
    default: return ENOTSUP;
    }
}

}  // namespace platform
