#pragma once
// An echo engine that answers from a script: for each destination and TTL,
// who answers with which status and time. Records every probe it was asked
// to send.
#include <functional>
#include <vector>

#include "tools/QuillIcmp.h"

class CFakeIcmpEcho : public IIcmpEcho {
public:
    struct Probe {
        CIpAddress destination;
        uint8_t ttl;
    };
    // Gives the result of a probe; the default answers every probe with a reply.
    std::function<IcmpEchoResult(const CIpAddress& destination, uint8_t ttl)> answer =
        [](const CIpAddress& destination, uint8_t) { return IcmpEchoResult{destination, 0, 1}; };
    std::vector<Probe> probes;
    int closeCount = 0;
    // Called inside Send, after the probe is recorded (a test stops the run here).
    std::function<void()> duringSend;

    bool Open(bool) override { return true; }
    void Close() override { ++closeCount; }
    bool SetTimeout(uint32_t) override { return true; }
    bool SetReplySize(uint32_t) override { return true; }
    bool SetRequestSize(uint32_t) override { return true; }
    bool SetFragment(bool) override { return true; }
    bool SetTtl(uint8_t ttl) override {
        m_ttl = ttl;
        return true;
    }
    void SetIdentifier(uint32_t) override {}
    uint32_t Send(const CIpAddress& destination, IcmpEchoResult& result) override {
        probes.push_back({destination, m_ttl});
        if (duringSend) duringSend();
        result = answer(destination, m_ttl);
        return 0;
    }

private:
    uint8_t m_ttl = 255;
};
