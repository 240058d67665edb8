#pragma once
// A TCP client for short request/answer exchanges with a server named by host
// name: resolve, connect, send one block, read with bounded waits, close.
//
// Every blocking step waits in slices of at most one second and gives up as
// soon as the cancel flag handed to the constructor is set, so a worker that
// uses it can be stopped from another thread within about a second.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class ITcpClient {
public:
    enum class WaitResult { Readable, TimedOut, Failed };
    // Why the last Connect failed.
    enum class ConnectFailure { None, Resolve, Connect };

    virtual ~ITcpClient() = default;
    // Resolves `host` and connects to its first address. False on any failure.
    virtual bool Connect(const std::string& host, uint16_t port) = 0;
    // Sends all of `data`. False on failure.
    virtual bool Send(std::string_view data) = 0;
    // Waits up to `milliseconds` for data (or the peer's close) to arrive.
    virtual WaitResult WaitReadable(int milliseconds) = 0;
    // Receives up to `size` bytes: the count, 0 when the peer closed, -1 on error.
    virtual long Receive(char* buffer, size_t size) = 0;
    // Shuts the connection down in both directions and closes it.
    virtual void Close() = 0;
    // Why the last Connect returned false.
    virtual ConnectFailure LastConnectFailure() const { return ConnectFailure::None; }
    // Limits how long Connect waits for the connection (negative: no limit).
    virtual void SetConnectTimeout(int milliseconds) {}
};

class CTcpClient : public ITcpClient {
public:
    explicit CTcpClient(const std::atomic<bool>& cancel) : m_cancel(cancel) {}
    ~CTcpClient() override { Close(); }
    CTcpClient(const CTcpClient&) = delete;
    CTcpClient& operator=(const CTcpClient&) = delete;

    bool Connect(const std::string& host, uint16_t port) override;
    bool Send(std::string_view data) override;
    WaitResult WaitReadable(int milliseconds) override;
    long Receive(char* buffer, size_t size) override;
    void Close() override;
    ConnectFailure LastConnectFailure() const override { return m_failure; }
    void SetConnectTimeout(int milliseconds) override { m_connectTimeout = milliseconds; }

private:
    // Polls for `events` in one-second slices until ready, failed, cancelled
    // or `milliseconds` (negative: no limit) have passed.
    WaitResult WaitFor(short events, int milliseconds);

    const std::atomic<bool>& m_cancel;
    int m_socket = -1;
    int m_connectTimeout = -1;
    ConnectFailure m_failure = ConnectFailure::None;
};
