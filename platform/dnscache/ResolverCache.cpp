/*
 * Finds the caching resolver that answers this namespace's nameserver address, reads what its
 * tools can show, and runs its flush and reload commands. Read takes the resolver from
 * FindResolverProcess, falls back to nscd when no process answers there, and stores the resolver
 * and the dnsmasq pid in the request that Request returns, so Request always reflects the last
 * Read. The flush and reload functions need no object, only such a request; each maps a resolver
 * to one tool run under a time limit, or to a signal, and yields 0 or an errno value. A non-empty
 * unbound configuration path is opened and vetted once, then handed to unbound-control as an
 * inherited descriptor.
 */
#include "platform/dnscache/ResolverCache.h"

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/file/PathWalk.h"
#include "platform/launch/CommandOutput.h"

namespace platform {
namespace {
// Every tool run is bounded by 15 seconds, given to RunCommandOutput in milliseconds.
constexpr uint32_t kToolTimeoutMs = 15000;

// "-c <config>" is added only for a non-empty path, so "" leaves unbound-control on its default;
// config "/etc/u.conf" with {"reload"} gives: unbound-control -c /etc/u.conf reload.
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
int RunTool(const std::vector<std::string>& argv, std::string* text = nullptr, const std::vector<int>& inherited = {}) {
    const CommandOutput output = RunCommandOutput(argv, kToolTimeoutMs, inherited);
    if (text) *text = output.text;
    // A failure to start or wait for the tool wins; otherwise any non-zero exit status becomes
    // EIO, so callers cannot tell exit codes apart.
    if (output.error) return output.error;
    return output.exitCode == 0 ? 0 : EIO;
}

// unbound-control run with rights: a configuration path is checked and
// handed over as the file opened for the check.
int RunCheckedUnboundControl(const std::string& config, std::vector<std::string> words) {
    // Without a path the tool reads its default configuration, so there is nothing to open and
    // check.
    if (config.empty()) return RunTool(UnboundControl(config, std::move(words)));
    UniqueFd file;
    if (const int error = OpenResolverConfiguration(config, file)) return error;
    // The tool gets the descriptor's /proc/self/fd path and inherits the descriptor itself; `file`
    // keeps it open until RunTool returns.
    const std::string opened = "/proc/self/fd/" + std::to_string(file.Get());
    return RunTool(UnboundControl(opened, std::move(words)), nullptr, {file.Get()});
}

// The lines of unbound's record cache, between its start and end marks.
std::string UnboundRecords(const std::string& dump) {
    const std::string start = "START_RRSET_CACHE", end = "END_RRSET_CACHE";
    const size_t from = dump.find(start);
    if (from == std::string::npos) return {};
    const size_t to = dump.find(end, from);
    // Returns the text after the start mark up to the end mark, or to the end of the dump when no
    // end mark follows: for "xSTART_RRSET_CACHE\nA\nEND_RRSET_CACHE", from is 1, the mark is 17
    // characters and to is 21, so 21-1-17 = 3 characters, "\nA\n".
    return dump.substr(from + start.size(), (to == std::string::npos ? dump.size() : to) - from - start.size());
}

// Empty means unbound-control's default; any non-empty path must be absolute, and callers answer
// anything else with EINVAL.
bool ValidConfigPath(const std::string& path) { return path.empty() || path.front() == '/'; }

// An unknown command name is Other: the tab can show it by name but cannot read its cache.
CachingResolver ResolverOfProgram(const std::string& program) {
    if (program == "unbound") return CachingResolver::Unbound;
    if (program == "systemd-resolve") return CachingResolver::Resolved;  // the kernel cuts names to 15 characters
    if (program == "dnsmasq") return CachingResolver::Dnsmasq;
    return CachingResolver::Other;
}

class CResolverCache final : public IResolverCache {
public:
    // Only the unbound path goes into the request here; resolver and pid stay None and 0 until
    // Read.
    explicit CResolverCache(ResolverCacheConfig config) : m_config(std::move(config)) {
        m_request.unboundConfig = m_config.unboundConfig;
    }

    ResolverCacheContent Read() override {
        ResolverCacheContent content;
        std::string text;
        // A process answering on a nameserver address decides the resolver; nscd is asked only
        // when none answers, and counts only when "nscd -g" exits 0. Otherwise the content stays
        // None.
        if (const std::optional<ResolverProcess> found = FindResolverProcess(m_config.lookup)) {
            content.address = found->address;
            content.program = found->program;
            content.resolver = ResolverOfProgram(found->program);
            ReadResolver(*found, content);
        } else if (RunTool({"nscd", "-g"}, &text) == 0) {
            content.resolver = CachingResolver::Nscd;
            content.text = text;
        }
        // A Read that finds nothing resets the request to None, so a later flush or reload with it
        // returns EINVAL.
        m_request.resolver = content.resolver;
        m_request.dnsmasqPid = content.dnsmasqPid;
        return content;
    }

    ResolverCacheRequest Request() const override { return m_request; }

private:
    // Fills error, listed, zoneText or text by resolver kind; for dnsmasq only the pid is kept,
    // since its statistics are asked over DNS by the caller, and Other reads nothing.
    void ReadResolver(const ResolverProcess& found, ResolverCacheContent& content) {
        std::string text;
        switch (content.resolver) {
        case CachingResolver::Unbound:
            // An invalid path is reported without running the tool.
            if (!ValidConfigPath(m_config.unboundConfig)) {
                content.error = EINVAL;
                return;
            }
            content.error = RunTool(UnboundControl(m_config.unboundConfig, {"dump_cache"}), &text);
            // listed is true only when dump_cache exited 0.
            content.listed = content.error == 0;
            if (content.listed) content.zoneText = UnboundRecords(text);
            return;
        case CachingResolver::Resolved:
            // The statistics text is kept even when the tool fails, with the error beside it.
            content.error = RunTool({"resolvectl", "statistics"}, &text);
            content.text = text;
            return;
        case CachingResolver::Dnsmasq: content.dnsmasqPid = found.pid; return;
        default: return;
        }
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
    case CachingResolver::None:
    case CachingResolver::Other: break;
    }
    return "";
}

std::unique_ptr<IResolverCache> CreateResolverCache(ResolverCacheConfig config) {
    return std::make_unique<CResolverCache>(std::move(config));
}

int OpenResolverConfiguration(const std::string& path, UniqueFd& file) {
    // Empty and relative paths are refused before anything is opened.
    if (path.empty() || path.front() != '/') return EINVAL;
    UniqueFd opened;
    // A directory at the path is reported as EPERM rather than EISDIR.
    if (const int error = OpenTrustedFile(path, opened)) return error == EISDIR ? EPERM : error;
    struct stat info {};
    if (fstat(opened.Get(), &info) != 0) return errno;
    // The file must belong to root and be readable by others: a root-owned file of mode 0600 fails
    // here with EPERM.
    if (info.st_uid != 0 || (info.st_mode & S_IROTH) == 0) return EPERM;
    file = std::move(opened);
    return 0;
}

int FlushResolverCache(const ResolverCacheRequest& request) {
    switch (request.resolver) {
    case CachingResolver::Unbound:
        // The path is checked again here because the request reaches this side as plain data,
        // without passing through Read.
        if (!ValidConfigPath(request.unboundConfig)) return EINVAL;
        // "flush_zone ." drops every cached record; one run, on the checked file.
        return RunCheckedUnboundControl(request.unboundConfig, {"flush_zone", "."});
    // systemd-resolved and nscd need neither path nor pid: each flush is one fixed command.
    case CachingResolver::Resolved: return RunTool({"resolvectl", "flush-caches"});
    case CachingResolver::Dnsmasq:
        // The pid came from an earlier read: signalled only while it still is
        // the resolver of this namespace.
        return SignalResolverProcess(request.dnsmasqPid, "dnsmasq", SIGHUP);
    case CachingResolver::Nscd: return RunTool({"nscd", "-i", "hosts"});
    case CachingResolver::None:
    case CachingResolver::Other: break;
    }
    return EINVAL;
}

int ReloadResolverConfiguration(const ResolverCacheRequest& request) {
    switch (request.resolver) {
    case CachingResolver::Unbound:
        if (!ValidConfigPath(request.unboundConfig)) return EINVAL;
        return RunCheckedUnboundControl(request.unboundConfig, {"reload"});
    case CachingResolver::Resolved: return RunTool({"resolvectl", "reset-server-features"});
    case CachingResolver::None:
    case CachingResolver::Other: return EINVAL;
    // dnsmasq and nscd get ENOTSUP, kept apart from EINVAL for a request naming no usable
    // resolver.
    default: return ENOTSUP;
    }
}

}  // namespace platform
