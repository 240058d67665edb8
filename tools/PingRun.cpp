#include "tools/PingRun.h"

#include "names/HostCache.h"
#include "tools/ProbeText.h"

ProbeNameResolver HostCacheResolver(bool enabled) {
    if (!enabled) return nullptr;
    return [](const CIpAddress& address) {
        std::string name;
        CQuillHostCache::GetInstance().ResolveAddress(address, name);
    };
}

void CPingRun::Configure(const CIpAddress& target, uint32_t delay, ProbeNameResolver resolver) {
    m_target = target;
    m_delay = delay;
    m_resolver = std::move(resolver);
    // Armed here rather than in Run, so that a Stop between the worker's
    // start and its first probe is not undone.
    m_running = true;
}

void CPingRun::Run() {
    // Whatever a probe throws ends the run like Stop, never the process.
    try {
        Loop();
    } catch (...) {
    }
    m_listener.OnRunFinished();
    m_running = false;
}

void CPingRun::Loop() {
    for (;;) {
        m_pause.Reset();
        if (!m_running || m_listener.OnBeginProbe()) break;
        IcmpEchoResult result;
        m_engine.Send(m_target, result);
        if (m_resolver && HasAnswerer(result)) m_resolver(result.Address);
        if (m_listener.OnProbeResult(result)) break;
        m_pause.Wait(m_delay);
        if (!m_running) break;
    }
}

void CPingRun::Stop() {
    m_running = false;
    m_pause.Set();
    m_engine.Close();
}
