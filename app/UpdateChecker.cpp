/*
 * Runs the update check on a worker thread and turns its answer into a decision and a message.
 * Start claims the running flag and starts a CQuillThread on this object; Run makes a client
 * through the factory, sends the text from BuildVersionRequest, collects the reply in Receive and
 * hands the part ExtractVersionAnswer finds to the listener unless Stop has set the cancel flag.
 * The free functions need no checker: ParseVersionAnswer, IsNewerVersion and BuildUpdateMessage
 * work on the answer, and DecideUpdateCheck tells a timer whether a check is due.
 */
#include "app/UpdateChecker.h"

#include <chrono>
#include <tinyxml2.h>

#include "app/Version.h"

namespace {

constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\"?>";

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    // The next search starts just past the inserted text, so a replacement that contains `from` is
    // not scanned again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// UTF-8 to UTF-16 code units; a malformed byte becomes U+FFFD.
std::u16string ToUtf16(const std::string& text) {
    std::u16string units;
    units.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        // Counted from the leading one bits: 110xxxxx is two bytes, 1110xxxx three, 11110xxx four;
        // a continuation byte or 0xF8 up as lead gives 0, which is invalid.
        size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        char32_t point = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool valid = length != 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            point = (point << 6) | (next & 0x3F);
        }
        if (!valid || point > 0x10FFFF) {
            units.push_back(u'\xFFFD');
            // Only the bad byte is replaced and decoding resumes at the next one: E2 82 before an
            // ASCII letter gives two U+FFFD and then the letter.
            i += 1;
            continue;
        }
        if (point >= 0x10000) {
            // Above U+FFFF a surrogate pair: U+1F600 less 0x10000 is 0xF600, giving 0xD83D (0xD800
            // + 0x3D) and 0xDE00 (0xDC00 + 0x200).
            point -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (point >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (point & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(point));
        }
        i += length;
    }
    return units;
}

// Null means the element is missing, "" that it exists with no text, so an empty element still
// counts as present.
const char* ChildText(const tinyxml2::XMLElement* parent, const char* name) {
    const tinyxml2::XMLElement* child = parent->FirstChildElement(name);
    if (!child) return nullptr;
    const char* text = child->GetText();
    return text ? text : "";
}

}  // namespace

CVersionChecker::CVersionChecker(ClientFactory factory) : m_factory(std::move(factory)) {
    if (!m_factory)
        m_factory = [](const std::atomic<bool>& cancel) { return std::make_unique<CTcpClient>(cancel); };
}

CVersionChecker::~CVersionChecker() {
    // The worker uses this object: it must be gone before the members are.
    // Every wait of the exchange ends within a second once cancelled; the
    // name look-up is the only step that cannot be cut short.
    m_thread.StopAndJoin();
}

void CVersionChecker::SetServer(std::string host, uint16_t port) {
    m_host = std::move(host);
    m_port = port;
}

void CVersionChecker::Start(IVersionListener* listener) {
    // Claimed before the thread starts, so two quick requests start one check.
    if (m_running.exchange(true)) return;
    m_listener = listener;
    m_cancel = false;
    try {
        m_thread.Start(this);
    } catch (...) {
        // Releasing the claim lets a later Start try again.
        m_running = false;
        throw;
    }
}

bool CVersionChecker::Wait(uint32_t milliseconds) {
    // Any other result of the wait, such as a time-out, gives false.
    return m_thread.Wait(milliseconds) == CQuillThread::kWaitObject;
}

void CVersionChecker::Run() {
    m_running = true;
    std::string received;
    {
        // The block closes and destroys the client before the listener is called, so no connection
        // stays open while the answer is handled.
        std::unique_ptr<ITcpClient> client = m_factory(m_cancel);
        const std::string request = BuildVersionRequest(m_host, kProductNumber);
        if (client->Connect(m_host, m_port) && client->Send(request))
            received = Receive(*client);
        client->Close();
    }
    // An empty reply, as after a failed connect or send, has no declaration and calls nothing; a
    // cancelled check drops even a complete answer.
    if (auto answer = ExtractVersionAnswer(received); answer && !m_cancel && m_listener)
        m_listener->OnVersionAnswer(*answer);
    m_running = false;
}

std::string CVersionChecker::Receive(ITcpClient& client) {
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    std::string received;
    char buffer[kReceiveBufferSize];
    // A quiet second is not an end: a slow server gets the whole read limit.
    while (Clock::now() - started <= std::chrono::milliseconds(m_readLimitMs)) {
        ITcpClient::WaitResult ready = client.WaitReadable(1000);
        if (ready == ITcpClient::WaitResult::Failed) break;
        if (ready == ITcpClient::WaitResult::TimedOut) continue;
        long count = client.Receive(buffer, sizeof(buffer));
        // Zero or less means the peer closed or the read failed; what arrived so far is kept
        // either way.
        if (count <= 0) break;
        received.append(buffer, static_cast<size_t>(count));
        // Tested after appending, so the result may pass the cap by less than one buffer.
        if (received.size() > kMaxAnswerBytes) break;
    }
    return received;
}

std::string BuildVersionRequest(const std::string& host, uint32_t productNumber) {
    // With product 1 the first line is "GET /cgi-bin/version.cgi?id=1 HTTP/1.0".
    return "GET /cgi-bin/version.cgi?id=" + std::to_string(productNumber) + " HTTP/1.0\r\n" +
           "Host: " + host + "\r\n" +
           "Accept: text/*\r\n" +
           "User-Agent: Larkspur " + kProgramVersion + "\r\n" +
           "\r\n";
}

std::optional<std::string> ExtractVersionAnswer(const std::string& received) {
    // Only this exact spelling is found; a declaration with further attributes, such as an
    // encoding, is not.
    size_t at = received.find(kXmlDeclaration);
    if (at == std::string::npos) return std::nullopt;
    return received.substr(at);
}

std::optional<VersionAnswer> ParseVersionAnswer(const std::string& xml) {
    tinyxml2::XMLDocument document;
    if (document.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS) return std::nullopt;
    const tinyxml2::XMLElement* root = document.FirstChildElement("Larkspur");
    if (!root) return std::nullopt;
    const char* version = ChildText(root, "Version");
    const char* build = ChildText(root, "Build");
    const char* changes = ChildText(root, "Changes");
    if (!version || !build || !changes) return std::nullopt;
    return VersionAnswer{version, build, changes};
}

std::string PrepareChangesText(const std::string& changes) {
    std::string text;
    // An eighth more room for the carriage returns that line feeds gain.
    text.reserve(changes.size() + changes.size() / 8);
    for (char c : changes) {
        if (c == '\n') text += "\r\n";
        else if (c != '\t') text += c;
    }
    // "A. -B" becomes "A.\r\n-B"; this runs after the line-feed pass, so the CR LF added here is
    // not doubled.
    ReplaceAll(text, ". -", ".\r\n-");
    return text;
}

bool IsNewerVersion(const std::string& server, const std::string& own) {
    return ToUtf16(server) > ToUtf16(own);
}

std::string FormatOneArgument(const std::string& format, const std::string& argument) {
    std::string text;
    bool argumentUsed = false;
    for (size_t i = 0; i < format.size(); ++i) {
        // A "%" as the last character has nothing after it and is copied unchanged.
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '%') {
                text += '%';
                ++i;
                continue;
            }
            // Example: "Version %s (100%%)" with "3.6" gives "Version 3.6 (100%)"; a second "%s"
            // would stay as it is.
            if (format[i + 1] == 's' && !argumentUsed) {
                text += argument;
                argumentUsed = true;
                ++i;
                continue;
            }
        }
        text += format[i];
    }
    return text;
}

std::string BuildUpdateMessage(const std::string& firstPart, const std::string& secondPart,
                               const std::string& appTitle, const VersionAnswer& answer) {
    std::string format = firstPart;
    ReplaceAll(format, "$(app)", appTitle);
    format += "\r\n\r\n" + secondPart + "\r\n";
    // The changes are appended after formatting, so a "%" in them is never read as a directive.
    return FormatOneArgument(format, answer.version) + PrepareChangesText(answer.changes);
}

std::string BuildDownloadAddress(const std::string& webSite, uint32_t productNumber) {
    std::string path = kDownloadPathFormat;
    // With product number 1 the path becomes "/cgi-bin/version.cgi?update=1".
    ReplaceAll(path, "%u", std::to_string(productNumber));
    return webSite + path;
}

UpdateScheduleAction DecideUpdateCheck(bool checkUpdates, int intervalDays, uint32_t lastCheck,
                                       int64_t now, bool checkRunning) {
    if (!checkUpdates) return UpdateScheduleAction::StopTimer;
    // Division truncates: 2.9 days since the last check count as 2, so with a 3-day interval the
    // answer is Wait.
    const int64_t days = (now - static_cast<int64_t>(lastCheck)) / 86400;
    if (days < intervalDays || checkRunning) return UpdateScheduleAction::Wait;
    return UpdateScheduleAction::StartCheck;
}
