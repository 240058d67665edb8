#pragma once
// CWhoisSession: one whois look-up from the first server to the last
// referral, and RDAP where port 43 gives nothing.
//
// The chain: the first server is asked; when its answer names another server
// and following is on, that server is asked in turn. The chain stops when a
// server would be asked a second time, or after kMaxReferrals referrals, and
// says so. Only the last server's answer is kept (earlier ones are replaced).
//
// RDAP: with `useRdap` the query goes to RDAP only. Otherwise RDAP is asked
// only when `rdapFallback` is set (the user chose it in the options, and named
// no server of their own), the whois chain ended without an answer (refused,
// time-out, empty) and the list knows an RDAP service for the name (the TLD's
// service, or the address registries' service for addresses). A registry's
// domain answer that links to the registrar's RDAP service is followed once.
//
// An answer the time-out or the size limit cut off ends with a line that
// says so, and the listener hears OnAnswerCut after it.
//
// Runs on the caller's thread (a worker of the page, or the command line);
// Stop may be called from another thread and ends the run within a second.
#include <atomic>
#include <mutex>
#include <string>

#include "core/Executable.h"
#include "tools/WhoisServerList.h"

class IWhoisSessionListener {
public:
    virtual ~IWhoisSessionListener() = default;
    // The chain moves on to `server` ("host" or "host:port").
    virtual void OnRedirect(const std::string& server) = 0;
    // A line for the answer box: a failure, or why the chain stopped.
    virtual void OnMessage(const std::string& text) = 0;
    // The final answer (UTF-8, "\n" line ends); empty when none came.
    virtual void OnAnswer(const std::string& text) = 0;
    // The answer just given was cut off (its last line says why).
    virtual void OnAnswerCut() {}
};

struct WhoisSessionRequest {
    std::string query;       // host name or address, as sent
    std::string server;      // first server ("host" or "host:port"); may be empty with useRdap
    std::string domainHost;  // the host text that picks the RDAP service (usually the query)
    bool addressQuery = false;
    int timeoutMs = 10000;
    bool autoRedirect = true;
    bool useRdap = false;
    bool rdapFallback = false;
    const CWhoisServerList* servers = nullptr;  // for RDAP services; may be null
};

class CWhoisSession : public IExecutable {
public:
    static constexpr int kMaxReferrals = 5;

    CWhoisSession(WhoisSessionRequest request, IWhoisSessionListener& listener)
        : m_request(std::move(request)), m_listener(listener) {}

    void Run() override;
    void Stop() override;
    bool Stopped() const { return m_stop; }

private:
    // The whois chain; true when an answer came.
    bool RunWhoisChain();
    // The RDAP look-up; true when an answer came.
    bool RunRdap();
    std::string RdapUrl() const;

    WhoisSessionRequest m_request;
    IWhoisSessionListener& m_listener;
    std::atomic<bool> m_stop{false};
    std::mutex m_clientMutex;
    class CQuillWhois* m_client = nullptr;  // the query under way, for Stop
};
