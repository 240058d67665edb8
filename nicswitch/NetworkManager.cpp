/*
 * Switches a named link through the process-wide manager. The adapter object rejects a null or
 * empty name, then calls SwitchLink up to kMaxCalls times, stopping at the first answer other than
 * EBUSY or EAGAIN. SwitchLink uses the function given to SetLinkSwitch when one is set, else the
 * link's index and admin state.
 */
#include "nicswitch/NetworkManager.h"

#include <cerrno>
#include <string>

#include "platform/link/LinkControl.h"

namespace {

// The kernel answers EBUSY or EAGAIN while a driver is still busy with the
// link; a later call usually goes through.
constexpr int kMaxCalls = 3;

class CNetworkAdapterImpl final : public INetworkAdapter {
public:
    bool SetConnectionState(const char* adapterName, bool enable) override {
        if (!adapterName || !*adapterName) return false;
        int error = 0;
        for (int call = 0; call < kMaxCalls; ++call) {
            error = CNetworkManager::GetInstance().SwitchLink(adapterName, enable);
            if (error != EBUSY && error != EAGAIN) break;
        }
        // Only the last answer counts: EBUSY, EBUSY, 0 gives true, while three EBUSY answers give
        // false.
        return error == 0;
    }
};

}  // namespace

CNetworkManager& CNetworkManager::GetInstance() {
    static CNetworkManager manager;
    return manager;
}

INetworkAdapter* CNetworkManager::GetNetworkAdapter() {
    static CNetworkAdapterImpl adapter;
    return &adapter;
}

void CNetworkManager::SetLinkSwitch(LinkSwitch linkSwitch) { m_linkSwitch = std::move(linkSwitch); }

int CNetworkManager::SwitchLink(const std::string& adapterName, bool up) const {
    if (m_linkSwitch) return m_linkSwitch(adapterName, up);
    const uint32_t index = platform::LinkIndexOf(adapterName);
    // An index of 0 means no link has the name, answered ENODEV as a LinkSwitch would.
    return index ? platform::SetLinkAdminState(index, up) : ENODEV;
}
