#pragma once
// The update check: asks the vendor's update server over HTTP/1.0 whether a
// newer version exists, on a worker thread, and hands the XML answer to an
// IVersionListener. Also the pieces the user-interface side needs to act on
// the answer (parsing, version comparison, message text) and to decide when
// an automatic check is due. Nothing here downloads or installs anything.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/Executable.h"
#include "core/Listeners.h"
#include "core/QuillThread.h"
#include "platform/TcpClient.h"

// Settings of the "General" group that name the vendor's servers. Both are
// empty by default: without a host no check is made.
inline constexpr const char* kUpdateServerKey = "UpdateServer";
inline constexpr const char* kWebSiteKey = "WebSite";
// The path of the download page on the vendor's web site (product number 1).
inline constexpr const char* kDownloadPathFormat = "/cgi-bin/version.cgi?update=%u";

class CVersionChecker : private IExecutable {
public:
    static constexpr uint16_t kDefaultPort = 80;
    static constexpr size_t kReceiveBufferSize = 512;
    static constexpr int kReadLimitMs = 15000;
    // A real answer is a few kilobytes; a server that keeps sending is cut off here.
    static constexpr size_t kMaxAnswerBytes = 1 << 20;

    using ClientFactory = std::function<std::unique_ptr<ITcpClient>(const std::atomic<bool>& cancel)>;

    // `factory` makes the connection of each check (the real TCP client by default).
    explicit CVersionChecker(ClientFactory factory = {});
    // Stops a running check and waits for its worker to end.
    ~CVersionChecker() override;
    CVersionChecker(const CVersionChecker&) = delete;
    CVersionChecker& operator=(const CVersionChecker&) = delete;

    // The server asked by the next check.
    void SetServer(std::string host, uint16_t port = kDefaultPort);
    // How long one check reads the answer (tests shorten it).
    void SetReadLimit(int milliseconds) { m_readLimitMs = milliseconds; }

    // Remembers the listener and starts the worker. Does nothing while a check
    // runs. Throws CQuillException when the thread cannot be started.
    void Start(IVersionListener* listener);
    bool IsRunning() const { return m_running; }
    // Waits at most `milliseconds` for a running check to end; true when idle.
    bool Wait(uint32_t milliseconds);

private:
    void Run() override;
    void Stop() override { m_cancel = true; }
    // Reads until the peer closes, an error, or the read limit has passed.
    std::string Receive(ITcpClient& client);

    ClientFactory m_factory;
    std::string m_host;
    uint16_t m_port = kDefaultPort;
    int m_readLimitMs = kReadLimitMs;
    IVersionListener* m_listener = nullptr;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_cancel{false};
    CQuillThread m_thread;
};

// The request block: GET line with the product number, Host, Accept,
// User-Agent with the program version, empty line; CR LF line ends.
std::string BuildVersionRequest(const std::string& host, uint32_t productNumber);

// The received bytes from the XML declaration on; nothing when it is absent.
// The HTTP status line and headers before it are not looked at.
std::optional<std::string> ExtractVersionAnswer(const std::string& received);

struct VersionAnswer {
    std::string version;  // as shown to the user
    std::string build;    // compared with the program's version
    std::string changes;  // plain text list of changes
};
// The root "Larkspur" with its "Version", "Build" and "Changes" elements;
// nothing when the XML is broken or one of them is missing.
std::optional<VersionAnswer> ParseVersionAnswer(const std::string& xml);

// Line feeds become CR LF, tabs go, and every ". -" starts a new line at the
// hyphen, so each item of the list stands on its own line.
std::string PrepareChangesText(const std::string& changes);

// True when `server` is later than `own`, comparing UTF-16 code units one by
// one: at the first difference the greater unit wins, and a longer text that
// starts with the whole of `own` is newer. So "3.10.0" is older than "3.5.0".
bool IsNewerVersion(const std::string& server, const std::string& own);

// `format` with its first "%s" replaced by `argument` and "%%" by "%"; any
// other "%" sequence is kept as it stands (the format comes from a language file).
std::string FormatOneArgument(const std::string& format, const std::string& argument);

// The update message: `firstPart` with "$(app)" replaced by the title, two
// line breaks, `secondPart` and one line break, formatted with the version,
// then the prepared changes.
std::string BuildUpdateMessage(const std::string& firstPart, const std::string& secondPart,
                               const std::string& appTitle, const VersionAnswer& answer);

// The download page address: the web site followed by the download path.
std::string BuildDownloadAddress(const std::string& webSite, uint32_t productNumber);

// What an automatic check should do now.
enum class UpdateScheduleAction {
    StopTimer,   // checks are switched off
    Wait,        // not due yet, or a check is running
    StartCheck,  // start a check, then re-evaluate every hour
};
inline constexpr int kUpdateRecheckMs = 3600000;
// `lastCheck` and `now` are seconds since 1970-01-01 UTC; whole days since
// the last check are compared with the interval.
UpdateScheduleAction DecideUpdateCheck(bool checkUpdates, int intervalDays, uint32_t lastCheck,
                                       int64_t now, bool checkRunning);
