/*
 * Runs one look-up to its end: a chain of port-43 queries that follows referrals, an RDAP query
 * over HTTPS, or the chain with RDAP after it when the chain shows nothing. Each chain step gets a
 * fresh CAnswerCollector and client; the collector passes errors to the listener at once and keeps
 * the bytes, and the session then shows the answer or moves to the referral it names. Stop and Run
 * share m_clientMutex, which guards m_client and m_stop, so a Stop during Run reaches the running
 * client or keeps the next one from starting.
 */
#include "tools/WhoisSession.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "app/Language.h"
#include "app/StringIds.h"
#include "core/QuillException.h"
#include "platform/https/HttpsGet.h"
#include "tools/QuillWhois.h"
#include "tools/RdapText.h"
#include "tools/WhoisAnswer.h"

namespace {

// Collects one server's answer for the chain.
class CAnswerCollector : public IWhoisListener {
public:
    explicit CAnswerCollector(IWhoisSessionListener& listener) : m_listener(listener) {}

    void OnError(const CQuillException& error) override
    {
        m_failed = true;
        m_listener.OnMessage(error.GetMessage().empty() ? error.what() : error.GetMessage());
    }
    // Returns true once Append refuses a byte, that is, once the answer reached kLimit.
    bool OnData(const char* data, size_t size) override { return !m_answer.Append({data, size}); }
    void OnComplete() override {}

    const CWhoisAnswer& Answer() const { return m_answer; }
    bool Failed() const { return m_failed; }

private:
    IWhoisSessionListener& m_listener;
    CWhoisAnswer m_answer;
    bool m_failed = false;
};

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// "host:port" in lower case, so "WHOIS.example" and "whois.example:43" are one server.
std::string ServerKey(const std::string& server)
{
    const WhoisServerAddress address = ParseWhoisServer(server);
    // Even an invalid text gets a key, built from whatever host and port the parse left.
    return Lower(address.host) + ":" + std::to_string(address.port);
}

std::string Format(uint32_t number, const std::string& value)
{
    std::string text = GetString(number);
    const size_t field = text.find("%s");
    // Only the first "%s" is filled; a text without one is used unchanged.
    if (field != std::string::npos) text.replace(field, 2, value);
    return text;
}

}  // namespace

void CWhoisSession::Stop()
{
    std::lock_guard<std::mutex> lock(m_clientMutex);
    // RunRdap hands m_stop to each HTTPS request as its cancel flag, so this also ends an RDAP
    // download.
    m_stop = true;
    if (m_client) m_client->Stop();
}

void CWhoisSession::Run()
{
    if (!m_request.useRdap) {
        // RDAP follows the chain only when the chain showed nothing, the option is on, the look-up
        // was not stopped and the list gives an RDAP base.
        if (RunWhoisChain() || m_stop || !m_request.rdapFallback || RdapUrl().empty()) return;
        m_listener.OnMessage(GetString(IDS_WHOIS_RDAP_FALLBACK));
    }
    RunRdap();
}

bool CWhoisSession::RunWhoisChain()
{
    if (m_request.server.empty()) return false;
    std::set<std::string> asked;
    std::string server = m_request.server;
    // With kMaxReferrals as N, the first server and N referred servers are asked. Example, N = 2:
    // A refers to B, B to C, C to D; C's answer is shown with the limit note.
    for (int referrals = 0;; ++referrals) {
        asked.insert(ServerKey(server));
        CAnswerCollector collector(m_listener);
        CQuillWhois client(&collector);
        client.SetTimeout(static_cast<uint32_t>(m_request.timeoutMs));
        client.SetServer(server);
        {
            // The client is registered under the lock only after m_stop is checked, and is cleared
            // under the same lock before it leaves scope, so Stop never reaches a client that is
            // gone.
            std::lock_guard<std::mutex> lock(m_clientMutex);
            if (m_stop) return false;
            m_client = &client;
        }
        client.RunInline(m_request.query);
        {
            std::lock_guard<std::mutex> lock(m_clientMutex);
            m_client = nullptr;
        }

        const CWhoisAnswer& answer = collector.Answer();
        const std::optional<std::string> next =
            m_request.autoRedirect ? FindWhoisReferral(answer.Bytes(), server) : std::nullopt;
        // A stop after an answer still shows that answer instead of following its referral.
        if (!next || m_stop) {
            std::string text = WhoisAnswerToDisplayText(answer.Bytes());
            // Rounds up, so a 1500 ms time-out reads as 2 seconds.
            const std::string seconds = std::to_string((m_request.timeoutMs + 999) / 1000);
            if (text.empty()) {
                // Say why nothing came, unless the failure already said it.
                if (client.CutByTimeout()) m_listener.OnMessage(Format(IDS_WHOIS_NO_ANSWER_TIMEOUT, seconds));
                else if (!collector.Failed() && !m_stop) m_listener.OnMessage(GetString(IDS_WHOIS_EMPTY_ANSWER));
                // Returning false means nothing was shown, which lets Run try RDAP.
                return false;
            }
            const bool cut = answer.Truncated() || client.CutByTimeout();
            // The size-limit note takes precedence over the time-out note when both apply.
            if (answer.Truncated()) text += "\n" + GetString(IDS_WHOIS_ANSWER_CUT) + "\n";
            else if (client.CutByTimeout()) text += "\n" + Format(IDS_WHOIS_ANSWER_CUT_TIMEOUT, seconds) + "\n";
            m_listener.OnAnswer(text);
            if (cut) m_listener.OnAnswerCut();
            return true;
        }
        // Keys ignore letter case and a written port 43, so a referral back to any server already
        // asked ends the chain. The answer goes out before the note so the note stays below it.
        if (asked.count(ServerKey(*next))) {
            m_listener.OnAnswer(WhoisAnswerToDisplayText(answer.Bytes()));
            m_listener.OnMessage(Format(IDS_WHOIS_LOOP_STOPPED, *next));
            return true;
        }
        if (referrals + 1 > kMaxReferrals) {
            m_listener.OnAnswer(WhoisAnswerToDisplayText(answer.Bytes()));
            m_listener.OnMessage(Format(IDS_WHOIS_REFERRALS_STOPPED, std::to_string(kMaxReferrals)));
            return true;
        }
        m_listener.OnRedirect(*next);
        server = *next;
    }
}

std::string CWhoisSession::RdapUrl() const
{
    // With no list, or no RDAP base for the key, the empty URL keeps Run from falling back and
    // makes RunRdap report no service.
    if (!m_request.servers) return {};
    const WhoisServerEntry* entry = m_request.addressQuery
                                        ? m_request.servers->Find(CWhoisServerList::kAddressKey)
                                        : m_request.servers->FindForDomain(m_request.domainHost);
    if (!entry || entry->rdapBases.empty()) return {};
    std::string base = entry->rdapBases.front();
    if (base.empty() || base.back() != '/') base += '/';
    return base + (m_request.addressQuery ? "ip/" : "domain/") + m_request.query;
}

bool CWhoisSession::RunRdap()
{
    const std::string url = RdapUrl();
    if (url.empty()) {
        m_listener.OnMessage(GetString(IDS_RDAP_NO_SERVICE));
        return false;
    }
    std::string text;
    bool cut = false;
    std::string next = url;
    // At most two requests: the registry's, then, for a domain query, the registrar's RDAP link
    // found in the first answer.
    for (int hop = 0; hop < 2 && !next.empty() && !m_stop; ++hop) {
        HttpsRequest request;
        request.url = next;
        request.accept = "application/rdap+json, application/json";
        request.timeoutMs = m_request.timeoutMs;
        request.cancel = &m_stop;
        HttpsAnswer answer;
        next.clear();
        // A failing hop ends the loop but keeps what earlier hops rendered, so the registry's
        // answer is still shown when the registrar request fails.
        if (!HttpsGet(request, answer)) {
            m_listener.OnMessage(Format(IDS_RDAP_FAILED, answer.error));
            break;
        }
        if (answer.status != 200) {
            m_listener.OnMessage(Format(IDS_RDAP_FAILED, "HTTP " + std::to_string(answer.status)));
            break;
        }
        const std::optional<std::string> rendered = RenderRdapAnswer(answer.body);
        if (!rendered) {
            m_listener.OnMessage(Format(IDS_RDAP_FAILED, GetString(IDS_RDAP_NOT_JSON)));
            break;
        }
        if (!text.empty()) text += "\n";
        text += Format(IDS_RDAP_SERVICE, answer.finalUrl.empty() ? request.url : answer.finalUrl) + "\n\n";
        text += *rendered;
        if (answer.truncated) {
            text += "\n" + GetString(IDS_WHOIS_ANSWER_CUT) + "\n";
            cut = true;
        }
        // Only the first hop of a domain query looks for a registrar link; an empty result ends
        // the loop.
        if (hop == 0 && !m_request.addressQuery) next = FindRdapRegistrarLink(answer.body).value_or("");
    }
    if (!text.empty()) m_listener.OnAnswer(text);
    if (!text.empty() && cut) m_listener.OnAnswerCut();
    return !text.empty();
}
