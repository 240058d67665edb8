#pragma once
// Changes to one network link through rtnetlink: its administrative state
// (IFF_UP) and its hardware address. Both need CAP_NET_ADMIN; each returns 0
// or the errno the kernel answered, so the privileged helper can run them
// for an unprivileged window. Links are named by index, never by name: a
// name can be taken by another link between look-up and change.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// An address a link may take: six bytes, unicast (lowest bit of the first
// byte clear) and not all zero. The kernel refuses the rest with
// EADDRNOTAVAIL; checking here first gives the user a clearer reason.
bool IsAssignableHardwareAddress(const std::vector<uint8_t>& address);

// The index of the link with that name in this network namespace; 0 when
// there is none.
uint32_t LinkIndexOf(const std::string& name);

// Brings the link up or down. EINVAL for index 0.
int SetLinkAdminState(uint32_t interfaceIndex, bool up);

// Writes the link's hardware address. Drivers that cannot change the address
// of a running link answer EBUSY: the link is then taken down, given the
// address and brought up again (its routes are lost with the down). EINVAL
// for index 0 or an address IsAssignableHardwareAddress refuses.
int SetLinkHardwareAddress(uint32_t interfaceIndex, const std::vector<uint8_t>& address);

}  // namespace platform
