#pragma once
// The ping worker: probes one target again and again with a pause between
// probes, telling a listener before and after each probe. The ping page is
// the listener in the program (through blocking calls onto its thread) and a
// collector in `larkspur report ping`.
//
// The listener decides when the run ends (the packet count); Stop ends it at
// once: it closes the engine, so a probe in flight ends with status 995 and
// is still reported, and it cuts the pause short.
#include <atomic>
#include <cstdint>
#include <functional>

#include "core/Executable.h"
#include "platform/IpAddress.h"
#include "tools/ProbeDelay.h"
#include "tools/QuillIcmp.h"

class IPingProbeListener {
public:
    virtual ~IPingProbeListener() = default;
    // Before each probe; true ends the run.
    virtual bool OnBeginProbe() = 0;
    // After each probe; true ends the run.
    virtual bool OnProbeResult(const IcmpEchoResult& result) = 0;
    // Once, when the run ends.
    virtual void OnRunFinished() = 0;
};

// Fills the host cache with the name of an answering address (blocking).
using ProbeNameResolver = std::function<void(const CIpAddress& address)>;
// The program's host cache as the resolver when `enabled`, else none.
ProbeNameResolver HostCacheResolver(bool enabled);

class CPingRun : public IExecutable {
public:
    CPingRun(IIcmpEcho& engine, IPingProbeListener& listener) : m_engine(engine), m_listener(listener) {}

    // What the next Run probes; set before the worker starts. A null
    // resolver leaves names alone.
    void Configure(const CIpAddress& target, uint32_t delay, ProbeNameResolver resolver);

    void Run() override;
    void Stop() override;
    bool IsRunning() const { return m_running; }

private:
    void Loop();
    IIcmpEcho& m_engine;
    IPingProbeListener& m_listener;
    CIpAddress m_target;
    uint32_t m_delay = 1000;
    ProbeNameResolver m_resolver;
    CProbeDelay m_pause;
    std::atomic<bool> m_running{false};
};
