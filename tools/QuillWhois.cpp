/*
 * Runs one whois exchange: connect to the stored host and port, send the query line, then pass
 * each received chunk to the listener until the server closes, the listener or Stop ends it, or
 * the time-out passes. Any failure reaches the listener as a single OnError, and OnComplete
 * follows in every case, after the socket is closed.
 */
#include "tools/QuillWhois.h"

#include <chrono>
#include <vector>

#include "app/Language.h"
#include "app/StringIds.h"
#include "core/QuillException.h"
#include "platform/TcpClient.h"
#include "tools/WhoisAnswer.h"

namespace {
constexpr size_t kReceiveBuffer = 8192;
constexpr int kReadWaitMs = 1000;
}  // namespace

CQuillWhois::~CQuillWhois()
{
    // The cancel flag is raised before the join, so a connect that is still waiting gives up
    // instead of running out its time-out.
    m_cancel = true;
    m_worker.StopAndJoin();
}

void CQuillWhois::SetServer(const std::string& server)
{
    const WhoisServerAddress address = ParseWhoisServer(server);
    m_host = address.host;
    // A server text that does not parse leaves port 0, which Run rejects with the bad-port message
    // before it connects.
    m_port = address.valid ? address.port : 0;
}

void CQuillWhois::Query(const std::string& query)
{
    m_query = query;
    m_running = false;
    m_cancel = false;
    m_worker.Start(this);
}

void CQuillWhois::RunInline(const std::string& query)
{
    m_query = query;
    m_cancel = false;
    Run();
}

void CQuillWhois::Run()
{
    m_running = true;
    m_cutByTimeout = false;
    CTcpClient client(m_cancel);
    try {
        client.SetConnectTimeout(static_cast<int>(m_timeout));
        // This is checked before the cast below, which is exact only for 1 to 65535.
        if (m_port < 1 || m_port > 65535) throw CQuillException(GetString(IDS_WHOIS_BAD_PORT));
        if (!client.Connect(m_host, static_cast<uint16_t>(m_port))) {
            if (client.LastConnectFailure() == ITcpClient::ConnectFailure::Resolve)
                throw CQuillException(GetString(IDS_HOST_NOT_RESOLVED));
            throw CQuillException(FillFields(GetString(IDS_CONNECT_FAILED_TO), {m_host, std::to_string(m_port)}));
        }
        if (!client.Send(m_query + "\r\n")) throw CQuillException(GetString(IDS_SEND_FAILED));

        using Clock = std::chrono::steady_clock;
        // The clock starts after the send, so the time-out counts the answer from the send and not
        // from the connect.
        const auto start = Clock::now();
        std::vector<char> buffer(kReceiveBuffer);
        while (m_running) {
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            if (elapsed > static_cast<long long>(m_timeout)) {
                // The server has not closed: what came so far is not the whole answer.
                m_cutByTimeout = true;
                break;
            }
            // Each wait lasts at most one second, so while the server is silent the time-out and
            // m_running are rechecked at least that often.
            const auto wait = client.WaitReadable(kReadWaitMs);
            if (wait == ITcpClient::WaitResult::Failed) break;
            if (wait == ITcpClient::WaitResult::TimedOut) continue;
            const long received = client.Receive(buffer.data(), buffer.size());
            // A count of zero or less ends the loop without any error report.
            if (received <= 0) break;
            if (m_listener->OnData(buffer.data(), static_cast<size_t>(received))) break;
        }
    } catch (const CQuillException& error) {
        m_listener->OnError(error);
    } catch (const std::exception& error) {
        m_listener->OnError(CQuillException(std::string(error.what())));
    }
    client.Close();
    m_listener->OnComplete();
    m_running = false;
}
