/*
 * Finds the current IPv4 DHCP lease of an interface from the state left by systemd-networkd,
 * NetworkManager, dhcpcd or dhclient, and renews, releases or watches it through the matching
 * client. SystemDhcpClients tries networkd's per-index file first, then NetworkManager over its
 * bus or its lease files, then compares dhcpcd's and dhclient's files by when the lease was
 * obtained. Each format has its own reader that fills a DhcpLease with address, server, and
 * obtained and expiry times; the times are set only when they can be derived. Interface names must
 * pass IsCommandSafeName before they become parts of file names or command arguments, and every
 * command runs with a fixed time-out.
 */
#include "platform/dhcp/DhcpLeases.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "platform/dhcp/LeaseWatch.h"
#include "platform/launch/CommandOutput.h"

namespace platform {
namespace {

// Lease files are a few hundred bytes; a larger one is not read past this.
constexpr std::streamsize kMaxLeaseFile = 1 << 20;
// The time limit for each client command (networkctl, nmcli, dhcpcd) started by Run.
constexpr uint32_t kCommandTimeoutMs = 15000;
// Lease times past this (the year 9999) are nonsense, not a lease.
constexpr int64_t kLatestTime = 253402300799;

bool IsIpv4Text(const std::string& text) {
    in_addr address{};
    // inet_pton accepts only the four-part dotted form, so "10.0.0" or a value with a trailing
    // blank is rejected.
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

// A count of seconds: digits only, nothing a stray sign or suffix could change.
bool ReadSeconds(const std::string& text, int64_t& seconds) {
    // At most 12 digits keeps the value far below int64 overflow. A value above kLatestTime is
    // still stored but reported false, and callers then discard it.
    if (text.empty() || text.size() > 12) return false;
    int64_t value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + (c - '0');
    }
    seconds = value;
    return value <= kLatestTime;
}

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    // Cuts blanks, tabs and carriage returns from both ends; text made only of them becomes empty.
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The file's text, at most kMaxLeaseFile bytes of it.
std::string ReadText(std::istream& file) {
    // Reading into a buffer of fixed size and shrinking it to gcount caps memory at kMaxLeaseFile
    // however large the file is.
    std::string text(static_cast<size_t>(kMaxLeaseFile), '\0');
    file.read(text.data(), kMaxLeaseFile);
    text.resize(static_cast<size_t>(file.gcount()));
    return text;
}

// A statement's value without the closing ";" and quotes: `"eth0";` -> eth0.
std::string StatementValue(std::string text) {
    text = Trim(text);
    // Trimmed again after the ';' is dropped, so `"eth0" ;` also loses its quotes.
    if (!text.empty() && text.back() == ';') text.pop_back();
    text = Trim(text);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    return text;
}

// "W YYYY/MM/DD HH:MM:SS" in UTC, or "epoch N" (dhclient's two time formats).
bool ReadDhclientTime(std::istringstream& words, int64_t& seconds) {
    std::string first;
    // The first word is the weekday, ignored, unless it is "epoch".
    if (!(words >> first)) return false;
    if (first == "epoch") {
        std::string value;
        // For `epoch 1700000000;`, StatementValue drops the ';' and the digits are read as
        // seconds.
        return words >> value && ReadSeconds(StatementValue(value), seconds);
    }
    std::string date, time;
    if (!(words >> date >> time)) return false;
    std::tm parts{};
    char slash1 = 0, slash2 = 0, colon1 = 0, colon2 = 0;
    std::istringstream dateWords(date + " " + time);
    // Year, month, day and time fields are read as integers with each separator as one char, so
    // any other separator fails; a trailing ';' after the seconds is left unread.
    if (!(dateWords >> parts.tm_year >> slash1 >> parts.tm_mon >> slash2 >> parts.tm_mday >> parts.tm_hour >> colon1 >>
          parts.tm_min >> colon2 >> parts.tm_sec) ||
        slash1 != '/' || slash2 != '/' || colon1 != ':' || colon2 != ':')
        return false;
    // tm_sec may be 60 to allow for a leap second.
    if (parts.tm_year < 1970 || parts.tm_year > 9999 || parts.tm_mon < 1 || parts.tm_mon > 12 || parts.tm_mday < 1 ||
        parts.tm_mday > 31 || parts.tm_hour > 23 || parts.tm_min > 59 || parts.tm_sec > 60 || parts.tm_hour < 0 ||
        parts.tm_min < 0 || parts.tm_sec < 0)
        return false;
    // std::tm counts years from 1900 and months from 0, and timegm then reads the fields as UTC.
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    seconds = static_cast<int64_t>(timegm(&parts));
    return seconds >= 0;
}

// Whether the name can be handed to a client's command as the interface:
// a kernel link name that cannot be read as an option either.
bool IsCommandSafeName(const std::string& name) {
    // A leading '-' would be taken as an option by the commands. IFNAMSIZ includes the terminating
    // zero, so at most 15 characters pass.
    if (name.empty() || name.size() >= IFNAMSIZ || name.front() == '-') return false;
    for (char c : name)
        if (c == '/' || std::isspace(static_cast<unsigned char>(c)) || !std::isprint(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// A file of that folder whose name the predicate accepts and that `read`
// takes as a lease (given the file's modification time); the one written
// last when several do.
template <typename Accept, typename Read>
bool ReadNewestLease(const std::string& folder, Accept accept, Read read, DhcpLease& lease) {
    std::error_code error;
    bool found = false;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        // The name is checked first; anything that is not a regular file, including one whose
        // check fails, is skipped.
        if (!accept(entry.path().filename().string()) || !entry.is_regular_file(error)) continue;
        std::ifstream file(entry.path());
        struct stat status {};
        // The modification time stands for when the lease was written; files that cannot be opened
        // or stat'ed are skipped.
        if (!file || stat(entry.path().c_str(), &status) != 0) continue;
        DhcpLease candidate;
        // Only a strictly newer lease replaces the one kept, so on equal times the file met first
        // in directory order wins.
        if (read(file, static_cast<int64_t>(status.st_mtime), candidate) && (!found || candidate.obtained > lease.obtained)) {
            lease = candidate;
            found = true;
        }
    }
    return found;
}

class SystemDhcpClients final : public IDhcpClients {
public:
    SystemDhcpClients(DhcpPaths paths, std::unique_ptr<INetworkManagerBus> bus)
        : m_paths(std::move(paths)), m_bus(std::move(bus)) {}

    DhcpLease LeaseOf(uint32_t interfaceIndex, const std::string& interfaceName) override {
        DhcpLease lease;
        // networkd's file is named by index, so it is looked for before the name is checked.
        if (ReadNetworkd(interfaceIndex, lease)) return lease;
        // Names become parts of file names below.
        if (!IsCommandSafeName(interfaceName)) return {};
        if (ReadNetworkManager(interfaceName, lease)) return lease;
        // dhcpcd's and dhclient's files outlive their client: the lease
        // obtained last is the one that may still be in use.
        DhcpLease dhclient;
        const bool fromDhcpcd = ReadDhcpcd(interfaceName, lease);
        // dhclient wins only when dhcpcd had nothing or dhclient's lease was obtained strictly
        // later; equal times keep dhcpcd's.
        if (ReadDhclient(interfaceName, dhclient) && (!fromDhcpcd || dhclient.obtained > lease.obtained)) return dhclient;
        return fromDhcpcd ? lease : DhcpLease{};
    }

    int Renew(const DhcpLease& lease, const std::string& interfaceName, std::string& output) override {
        // canRenew comes from the reader that found the lease, so a lease no reader marked is
        // refused here.
        if (!lease.canRenew) return EOPNOTSUPP;
        switch (lease.client) {
        case DhcpClientKind::kNetworkd: return Run({"networkctl", "renew", interfaceName}, interfaceName, output);
        // "-n" rebinds: a lease given back is asked for anew.
        case DhcpClientKind::kDhcpcd: return RunDhcpcd("-n", interfaceName, output);
        // Reapplying the connection's settings makes NetworkManager ask its
        // DHCP server again; a device disconnected by Release is connected.
        case DhcpClientKind::kNetworkManager:
            return Run({"nmcli", "device", lease.address.empty() ? "connect" : "reapply", interfaceName}, interfaceName,
                       output);
        default: return EOPNOTSUPP;
        }
    }

    bool Manages(DhcpClientKind client, uint32_t, const std::string& interfaceName) override {
        if (!IsCommandSafeName(interfaceName)) return false;
        switch (client) {
        // dhcpcd counts as managing the interface when one of its control sockets for it exists.
        case DhcpClientKind::kDhcpcd: return DhcpcdCommand("-n", interfaceName).has_value();
        // Without a bus, NetworkManager is not taken to manage anything.
        case DhcpClientKind::kNetworkManager: return m_bus && m_bus->ManagesDevice(interfaceName);
        default: return false;
        }
    }

    std::unique_ptr<ILeaseWatch> WatchLease(DhcpClientKind client, uint32_t interfaceIndex,
                                            const std::string& interfaceName) override {
        if (!IsCommandSafeName(interfaceName)) return nullptr;
        std::string folder;
        std::function<bool(const std::string&)> isLease;
        switch (client) {
        case DhcpClientKind::kNetworkd:
            folder = m_paths.networkdLeases;
            // networkd names its lease file by the interface index alone.
            isLease = [index = std::to_string(interfaceIndex)](const std::string& name) { return name == index; };
            break;
        case DhcpClientKind::kDhcpcd:
            folder = m_paths.dhcpcdLeases;
            isLease = [interfaceName](const std::string& name) {
                return name == interfaceName + ".lease" ||
                       (name.starts_with(interfaceName + "-") && name.ends_with(".lease"));
            };
            break;
        case DhcpClientKind::kDhclient:
            folder = m_paths.dhclientLeases;
            // The name of a dhclient file does not carry the interface here, so every file
            // starting with "dhclient" is watched.
            isLease = [](const std::string& name) { return name.starts_with("dhclient"); };
            break;
        case DhcpClientKind::kNetworkManager:
            folder = m_paths.networkManagerLeases;
            isLease = [suffix = "-" + interfaceName + ".lease"](const std::string& name) { return name.ends_with(suffix); };
            break;
        case DhcpClientKind::kNone: return nullptr;
        }
        return CreateLeaseFolderWatch(folder, std::move(isLease));
    }

    int Release(const DhcpLease& lease, const std::string& interfaceName, std::string& output) override {
        // networkd has no command that gives a lease back without taking the link down.
        if (!lease.canRelease) return EOPNOTSUPP;
        switch (lease.client) {
        case DhcpClientKind::kDhcpcd: return RunDhcpcd("-k", interfaceName, output);
        case DhcpClientKind::kNetworkManager:
            return Run({"nmcli", "device", "disconnect", interfaceName}, interfaceName, output);
        default: return EOPNOTSUPP;
        }
    }

private:
    bool ReadNetworkd(uint32_t interfaceIndex, DhcpLease& lease) const {
        // The folder plus the decimal index: index 3 gives "<folder>/3".
        const std::string path = m_paths.networkdLeases + "/" + std::to_string(interfaceIndex);
        std::ifstream file(path);
        struct stat status {};
        if (!file || stat(path.c_str(), &status) != 0) return false;
        if (!ReadNetworkdLease(file, static_cast<int64_t>(status.st_mtime), lease)) return false;
        // Only renewal is marked: Release has no case for networkd and answers EOPNOTSUPP.
        lease.canRenew = true;
        return true;
    }

    bool ReadNetworkManager(const std::string& interfaceName, DhcpLease& lease) const {
        bool found = false;
        // The options from the bus take precedence; the lease files are read only when there is no
        // bus or it returns nothing.
        if (const auto options = m_bus ? m_bus->Dhcp4Options(interfaceName) : std::nullopt) {
            found = ReadNetworkManagerOptions(*options, lease);
        } else {
            // No bus: its lease files, "internal-UUID-IFACE.lease" of its own
            // client (networkd's format) or "dhclient-UUID-IFACE.lease".
            const std::string suffix = "-" + interfaceName + ".lease";
            const auto named = [&](const char* prefix) {
                // The predicate holds the suffix by reference, which stays valid because
                // ReadNewestLease runs within this block.
                return [prefix, &suffix](const std::string& name) {
                    return name.starts_with(prefix) && name.ends_with(suffix);
                };
            };
            DhcpLease internal, dhclient;
            const bool fromInternal =
                ReadNewestLease(m_paths.networkManagerLeases, named("internal-"), ReadNetworkdLease, internal);
            const bool fromDhclient = ReadNewestLease(
                m_paths.networkManagerLeases, named("dhclient-"),
                [&](std::istream& file, int64_t, DhcpLease& read) { return ReadDhclientLease(file, interfaceName, read); },
                dhclient);
            found = fromInternal || fromDhclient;
            // The same tie rule as in LeaseOf: the internal lease is kept unless dhclient's was
            // obtained strictly later.
            lease = fromDhclient && (!fromInternal || dhclient.obtained > internal.obtained) ? dhclient : internal;
        }
        if (!found) return false;
        lease.client = DhcpClientKind::kNetworkManager;
        lease.canRenew = lease.canRelease = true;
        return true;
    }

    bool ReadDhcpcd(const std::string& interfaceName, DhcpLease& lease) const {
        // "IFACE.lease", or "IFACE-SSID.lease" per wireless network.
        const bool found = ReadNewestLease(
            m_paths.dhcpcdLeases,
            [&](const std::string& name) {
                // Matches "eth0.lease" and "eth0-home.lease" but not "eth01.lease", because a
                // suffix after the name must start with '-'.
                return name == interfaceName + ".lease" ||
                       (name.starts_with(interfaceName + "-") && name.ends_with(".lease"));
            },
            ReadDhcpcdLease, lease);
        // Renew and release are offered only while a dhcpcd that takes commands for the interface
        // is running.
        lease.canRenew = lease.canRelease = found && DhcpcdCommand("-n", interfaceName).has_value();
        return found;
    }

    // The command line that reaches the dhcpcd managing the interface: a
    // daemon of every interface ("sock") or of this one takes it as it is,
    // one of this interface's IPv4 side only needs "-4". Nothing when none
    // runs: then "dhcpcd -n" would start a new client instead of renewing.
    std::optional<std::vector<std::string>> DhcpcdCommand(const char* command, const std::string& interfaceName) const {
        std::error_code error;
        const std::string sockets = m_paths.dhcpcdRun + "/";
        // Each exists call overwrites the same error code; a path that cannot be checked counts as
        // absent.
        if (std::filesystem::exists(sockets + "sock", error) || std::filesystem::exists(sockets + interfaceName + ".sock", error))
            return std::vector<std::string>{"dhcpcd", command, interfaceName};
        if (std::filesystem::exists(sockets + interfaceName + "-4.sock", error))
            return std::vector<std::string>{"dhcpcd", "-4", command, interfaceName};
        return std::nullopt;
    }

    int RunDhcpcd(const char* command, const std::string& interfaceName, std::string& output) const {
        if (!IsCommandSafeName(interfaceName)) return EINVAL;
        const auto argv = DhcpcdCommand(command, interfaceName);
        // ESRCH when no dhcpcd runs for the interface.
        return argv ? Run(*argv, interfaceName, output) : ESRCH;
    }

    bool ReadDhclient(const std::string& interfaceName, DhcpLease& lease) const {
        std::error_code error;
        bool found = false;
        for (const auto& entry : std::filesystem::directory_iterator(m_paths.dhclientLeases, error)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("dhclient", 0) != 0 || !entry.is_regular_file(error)) continue;
            // Both ".leases" and ".lease" file names are read.
            if (!name.ends_with(".leases") && !name.ends_with(".lease")) continue;
            std::ifstream file(entry.path());
            DhcpLease candidate;
            // Several files may name the interface (an old client's, a new
            // one's): the lease that runs longest is the current one.
            if (ReadDhclientLease(file, interfaceName, candidate) && (!found || candidate.expires > lease.expires)) {
                lease = candidate;
                found = true;
            }
        }
        return found;
    }

    static int Run(const std::vector<std::string>& argv, const std::string& interfaceName, std::string& output) {
        // Checked again here because Renew passes interfaceName to Run without a check of its own.
        if (!IsCommandSafeName(interfaceName)) return EINVAL;
        const CommandOutput result = RunCommandOutput(argv, kCommandTimeoutMs);
        output = result.text;
        if (result.error) return result.error;
        // A nonzero exit status becomes EIO; output holds the command's text in either case.
        return result.exitCode == 0 ? 0 : EIO;
    }

    DhcpPaths m_paths;
    std::unique_ptr<INetworkManagerBus> m_bus;
};

}  // namespace

bool ReadNetworkdLease(std::istream& file, int64_t written, DhcpLease& lease) {
    DhcpLease read;
    read.client = DhcpClientKind::kNetworkd;
    int64_t lifetime = -1;
    std::istringstream lines(ReadText(file));
    for (std::string line; std::getline(lines, line);) {
        const size_t equals = line.find('=');
        // Comments, blank lines and lines without '=' are skipped; the key is not trimmed, so "
        // ADDRESS=" does not match.
        if (line.empty() || line[0] == '#' || equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals), value = Trim(line.substr(equals + 1));
        // An unreadable LIFETIME resets to -1 so that no expiry is derived; a later valid line can
        // still set it.
        if (key == "ADDRESS" && IsIpv4Text(value)) read.address = value;
        else if (key == "SERVER_ADDRESS" && IsIpv4Text(value)) read.server = value;
        else if (key == "LIFETIME" && !ReadSeconds(value, lifetime)) lifetime = -1;
    }
    if (read.address.empty()) return false;
    // The file time becomes the obtained time: written 1000 with LIFETIME=3600 gives an expiry of
    // 4600. Without a plausible file time, neither is set.
    if (written > 0 && written <= kLatestTime) {
        read.obtained = written;
        if (lifetime >= 0) read.expires = written + lifetime;
    }
    lease = read;
    return true;
}

bool ReadDhclientLease(std::istream& file, const std::string& interfaceName, DhcpLease& lease) {
    bool found = false;
    bool inBlock = false;
    DhcpLease block;
    std::string blockInterface;
    int64_t leaseTime = -1;
    std::istringstream lines(ReadText(file));
    for (std::string line; std::getline(lines, line);) {
        line = Trim(line);
        // Only an exact "lease {" line opens a block, and the state of the previous block is
        // reset.
        if (line == "lease {") {
            inBlock = true;
            block = {};
            block.client = DhcpClientKind::kDhclient;
            blockInterface.clear();
            leaseTime = -1;
            continue;
        }
        if (!inBlock) continue;
        if (line == "}") {
            // A block is taken only once it is closed: a file cut while it
            // was written ends in a block that never counts.
            inBlock = false;
            if (blockInterface != interfaceName || block.address.empty()) continue;
            // The obtained time is derived backwards: expiry 10000 with dhcp-lease-time 3600 gives
            // 6400. A lease time longer than the expiry leaves it unset.
            if (block.expires > 0 && leaseTime >= 0 && leaseTime <= block.expires) block.obtained = block.expires - leaseTime;
            // A later matching block overwrites an earlier one, so the last complete block for the
            // interface wins.
            lease = block;
            found = true;
            continue;
        }
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        std::string rest;
        if (keyword == "interface") {
            std::getline(words, rest);
            blockInterface = StatementValue(rest);
        } else if (keyword == "fixed-address") {
            std::getline(words, rest);
            // Only a valid IPv4 fixed-address sets the address; a block without one is dropped
            // when it closes.
            if (const std::string value = StatementValue(rest); IsIpv4Text(value)) block.address = value;
        } else if (keyword == "expire") {
            int64_t seconds = 0;
            if (ReadDhclientTime(words, seconds)) block.expires = seconds;
        } else if (keyword == "option") {
            std::string name;
            words >> name;
            std::getline(words, rest);
            const std::string value = StatementValue(rest);
            if (name == "dhcp-server-identifier" && IsIpv4Text(value)) block.server = value;
            if (name == "dhcp-lease-time" && !ReadSeconds(value, leaseTime)) leaseTime = -1;
        }
    }
    return found;
}

bool ReadDhcpcdLease(std::istream& file, int64_t written, DhcpLease& lease) {
    // The fixed part of a BOOTP message: op at 0, "your address" at 16,
    // the magic cookie at 236, options from 240.
    constexpr size_t kYourAddress = 16, kCookie = 236, kOptions = 240;
    constexpr uint8_t kBootReply = 2, kPad = 0, kEnd = 255, kLeaseTime = 51, kServerId = 54;
    const std::string data = ReadText(file);
    const auto byte = [&](size_t at) { return static_cast<uint8_t>(data[at]); };
    // Data shorter than the fixed part, not a reply (op 2), or without the magic cookie is not
    // read as a dhcpcd lease.
    if (data.size() < kOptions || byte(0) != kBootReply || data.compare(kCookie, 4, "\x63\x82\x53\x63") != 0)
        return false;
    const auto ipv4At = [&](size_t at) {
        char text[INET_ADDRSTRLEN] = {};
        // Reads four bytes already in network order; they lie within data because the length
        // checks before each call keep them inside it.
        inet_ntop(AF_INET, data.data() + at, text, sizeof text);
        return std::string(text);
    };
    DhcpLease read;
    read.client = DhcpClientKind::kDhcpcd;
    read.address = ipv4At(kYourAddress);
    // An all-zero or all-ones "your address" is not a lease.
    if (read.address == "0.0.0.0" || read.address == "255.255.255.255") return false;
    int64_t leaseTime = -1;
    // Options run until the End code or the end of the data; Pad is a single byte without a
    // length.
    for (size_t at = kOptions; at < data.size() && byte(at) != kEnd;) {
        if (byte(at) == kPad) {
            ++at;
            continue;
        }
        // A length that runs past the end: the rest is cut off, not read.
        if (at + 1 >= data.size() || at + 2 + byte(at + 1) > data.size()) break;
        const uint8_t code = byte(at), length = byte(at + 1);
        if (code == kServerId && length == 4) read.server = ipv4At(at + 2);
        if (code == kLeaseTime && length == 4)
            leaseTime = int64_t(byte(at + 2)) << 24 | byte(at + 3) << 16 | byte(at + 4) << 8 | byte(at + 5);
        // Options other than the two read here are stepped over by their length.
        at += 2 + length;
    }
    if (written > 0 && written <= kLatestTime) {
        read.obtained = written;
        // All ones is a lease without end.
        if (leaseTime >= 0 && leaseTime != 0xffffffffLL) read.expires = written + leaseTime;
    }
    lease = read;
    return true;
}

bool ReadNetworkManagerOptions(const std::map<std::string, std::string>& options, DhcpLease& lease) {
    const auto value = [&](const char* key) {
        const auto found = options.find(key);
        return found == options.end() ? std::string() : Trim(found->second);
    };
    DhcpLease read;
    read.client = DhcpClientKind::kNetworkManager;
    // Without a valid ip_address there is no lease.
    if (!IsIpv4Text(value("ip_address"))) return false;
    read.address = value("ip_address");
    if (IsIpv4Text(value("dhcp_server_identifier"))) read.server = value("dhcp_server_identifier");
    int64_t expires = 0, leaseTime = 0;
    // expiry is taken as an absolute time in seconds; the obtained time is the expiry minus the
    // lease time, as for dhclient.
    if (ReadSeconds(value("expiry"), expires)) {
        read.expires = expires;
        if (ReadSeconds(value("dhcp_lease_time"), leaseTime) && leaseTime <= expires) read.obtained = expires - leaseTime;
    }
    lease = read;
    return true;
}

std::unique_ptr<IDhcpClients> CreateDhcpClients(const DhcpPaths& paths, std::unique_ptr<INetworkManagerBus> bus) {
    // When no bus is passed, one from CreateNetworkManagerBus is used.
    return std::make_unique<SystemDhcpClients>(paths, bus ? std::move(bus) : CreateNetworkManagerBus());
}

}  // namespace platform
