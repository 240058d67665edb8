#include "tools/TraceRun.h"

#include "tools/ProbeText.h"

void CTraceRun::Configure(const CIpAddress& target, uint32_t delay, bool pathPing, ProbeNameResolver resolver) {
    m_target = target;
    m_delay = delay;
    m_pathPing = pathPing;
    m_resolver = std::move(resolver);
    m_hops.Start();
    // Armed here rather than in Run, so that a Stop between the worker's
    // start and its first probe is not undone.
    m_running = true;
}

bool CTraceRun::TraceComplete() {
    if (!m_pathPing) return false;
    m_hops.BeginPathPing();
    return true;
}

void CTraceRun::Run() {
    // Whatever a probe throws ends the run like Stop, never the process.
    try {
        Loop();
    } catch (...) {
    }
    m_listener.OnRunFinished();
    m_running = false;
}

void CTraceRun::Loop() {
    while (m_running) {
        m_pause.Reset();
        if (m_listener.OnBeginProbe()) {
            if (!TraceComplete()) break;
            continue;
        }
        if (!m_hops.Tracing() && m_hops.PathEmpty()) break;  // nothing was traced to ping
        m_engine.SetTtl(m_hops.NextTtl());
        const CIpAddress destination = m_hops.NextDestination(m_target);
        IcmpEchoResult result;
        m_engine.Send(destination, result);
        const bool tracing = m_hops.Tracing();
        // A hop nobody answered has no name to look up.
        if (tracing && m_resolver && HasAnswerer(result)) {
            m_listener.OnResolving(result);
            m_resolver(result.Address);
        }
        const bool complete = m_listener.OnProbeResult(result);
        if (tracing) {
            if (complete && !TraceComplete()) break;
        } else {
            m_hops.NextPathHop();
        }
        m_pause.Wait(m_delay);
    }
}

void CTraceRun::Stop() {
    m_running = false;
    m_pause.Set();
    m_engine.Close();
}
