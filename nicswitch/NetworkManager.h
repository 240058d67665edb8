#pragma once
// libnicswitch.so: switches one network link off or on, given its name.
//
// The program calls it to restart an adapter after a MAC address change
// (off, then on). A switch that the kernel answers with EBUSY or EAGAIN is
// tried again, at most three calls in all. The library switches links
// through rtnetlink in the calling process, which needs CAP_NET_ADMIN; a
// program without it gives the library its own way to the kernel
// (SetLinkSwitch), such as a privileged helper.
#include <cstdint>
#include <functional>
#include <string>

#define NICSWITCH_API __attribute__((visibility("default")))

// What GetNetworkAdapter hands out; the caller uses it as an INetworkAdapter.
class NICSWITCH_API INetworkObject {
public:
    virtual ~INetworkObject() = default;
};

class NICSWITCH_API INetworkAdapter : public INetworkObject {
public:
    INetworkAdapter() = default;
    INetworkAdapter(const INetworkAdapter&) = default;
    INetworkAdapter& operator=(const INetworkAdapter&) { return *this; }

    // Brings the named link up (`enable`) or down. True when it was switched
    // as asked; false for a name no link has, a null name, or a switch that
    // still fails after the retries.
    virtual bool SetConnectionState(const char* adapterName, bool enable) = 0;
};

class NICSWITCH_API CNetworkManager {
public:
    // 0 or the errno (ENODEV for a name no link has); gets the link's name
    // and the state asked for.
    using LinkSwitch = std::function<int(const std::string& adapterName, bool up)>;

    static CNetworkManager& GetInstance();

    // The library's one adapter object, made on the first call and kept
    // until the process ends.
    INetworkAdapter* GetNetworkAdapter();

    // Replaces how links are switched; an empty function brings back the
    // library's own: the name's link in this network namespace, over rtnetlink.
    void SetLinkSwitch(LinkSwitch linkSwitch);
    // What the adapter object calls for each try.
    int SwitchLink(const std::string& adapterName, bool up) const;

    CNetworkManager& operator=(const CNetworkManager&) { return *this; }

private:
    CNetworkManager() = default;
    LinkSwitch m_linkSwitch;
};
