#pragma once
// The trace route worker: one probe per hop with a growing TTL until the
// trace is complete, then (with path ping) the hops found, round after round,
// until Stop. The listener is the tracer page in the program (through
// blocking calls onto its thread) and a collector in `larkspur report trace`;
// its handlers update the shared CTraceHops while the worker waits.
#include <atomic>
#include <cstdint>

#include "core/Executable.h"
#include "tools/PingRun.h"
#include "tools/ProbeDelay.h"
#include "tools/QuillIcmp.h"
#include "tools/TraceHops.h"

class ITraceProbeListener {
public:
    virtual ~ITraceProbeListener() = default;
    // Before each probe; true: the end hop has been probed (trace complete).
    virtual bool OnBeginProbe() = 0;
    // Trace phase with name look-ups: the answering address is known and its
    // name is being looked up.
    virtual void OnResolving(const IcmpEchoResult& result) = 0;
    // After each probe; true: the trace is complete.
    virtual bool OnProbeResult(const IcmpEchoResult& result) = 0;
    virtual void OnRunFinished() = 0;
};

class CTraceRun : public IExecutable {
public:
    CTraceRun(IIcmpEcho& engine, CTraceHops& hops, ITraceProbeListener& listener)
        : m_engine(engine), m_hops(hops), m_listener(listener) {}

    // Set before the worker starts. A null resolver leaves names alone.
    void Configure(const CIpAddress& target, uint32_t delay, bool pathPing, ProbeNameResolver resolver);

    void Run() override;
    void Stop() override;
    bool IsRunning() const { return m_running; }

private:
    void Loop();
    // Ends the trace phase: false when the run ends with it.
    bool TraceComplete();

    IIcmpEcho& m_engine;
    CTraceHops& m_hops;
    ITraceProbeListener& m_listener;
    CIpAddress m_target;
    uint32_t m_delay = 500;
    bool m_pathPing = false;
    ProbeNameResolver m_resolver;
    CProbeDelay m_pause;
    std::atomic<bool> m_running{false};
};
