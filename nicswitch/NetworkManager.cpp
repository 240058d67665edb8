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
        if (!adapterName) return false;
        const uint32_t index = platform::LinkIndexOf(adapterName);
        if (index == 0) return false;
        int error = 0;
        for (int call = 0; call < kMaxCalls; ++call) {
            error = CNetworkManager::GetInstance().SwitchLink(index, enable);
            if (error != EBUSY && error != EAGAIN) break;
        }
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

int CNetworkManager::SwitchLink(uint32_t interfaceIndex, bool up) const {
    return m_linkSwitch ? m_linkSwitch(interfaceIndex, up) : platform::SetLinkAdminState(interfaceIndex, up);
}
