#pragma once
// CQuillWhois: one whois query (one line over TCP, the server answers and
// closes), run on a worker thread or inline, reporting to an IWhoisListener.
//
// The time-out bounds the connect, and the whole answer counted from the
// send: what arrives later is cut off, and CutByTimeout says so. Stop only
// asks the receive loop to end; the owner waits for the thread.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Executable.h"
#include "core/QuillThread.h"

class CQuillException;

class IWhoisListener {
public:
    virtual ~IWhoisListener() = default;
    // The query failed; the exception's message says why. Worker thread.
    virtual void OnError(const CQuillException& error) = 0;
    // A received chunk; true ends the receive loop. Worker thread.
    virtual bool OnData(const char* data, size_t size) = 0;
    // The query is over and the socket closed, after success or failure.
    virtual void OnComplete() = 0;
};

class CQuillWhois : public IExecutable {
public:
    explicit CQuillWhois(IWhoisListener* listener) : m_listener(listener) {}
    ~CQuillWhois() override;

    // "host" or "host:port" (ParseWhoisServer); a server text that is not
    // one fails the query with the bad-port message.
    void SetServer(const std::string& server);
    void SetTimeout(uint32_t milliseconds) { m_timeout = milliseconds; }
    // Starts the query on the worker thread. Throws CQuillException with the
    // system error code when the thread cannot be created.
    void Query(const std::string& query);

    void Run() override;
    // Also cancels a connect still waiting, so a stop never waits out the time-out.
    void Stop() override {
        m_running = false;
        m_cancel = true;
    }

    CQuillThread& Worker() { return m_worker; }
    const std::string& Host() const { return m_host; }
    int Port() const { return m_port; }
    // The last query's answer was still coming when the time-out ended it.
    bool CutByTimeout() const { return m_cutByTimeout; }

    // Runs one query on the calling thread (the command line and the
    // referral chain use it).
    void RunInline(const std::string& query);

private:
    IWhoisListener* m_listener;
    CQuillThread m_worker;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_cutByTimeout{false};
    uint32_t m_timeout = 1000;
    std::string m_query;
    std::string m_host;
    int m_port = 43;
};
