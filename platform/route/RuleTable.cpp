/*
 * Reads the kernel's policy routing rules over a NETLINK_ROUTE socket. Read opens and binds one
 * socket, then has Dump request an RTM_GETRULE dump for AF_INET and then AF_INET6. mnl_cb_run
 * passes each reply message to OnRule, which converts it with RuleFromMessage and appends it to
 * the vector given as callback data. The caller's vector is replaced only when both dumps succeed.
 */
#include "platform/route/RuleTable.h"

#include <libmnl/libmnl.h>
#include <linux/fib_rules.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace platform {

// Leaves `rule` untouched when a check fails. On success the fixed header fills the basic fields,
// and the attributes that follow it override or add to them.
bool RuleFromMessage(const nlmsghdr& header, RoutingRule& rule) {
    if (header.nlmsg_type != RTM_NEWRULE || header.nlmsg_len < NLMSG_LENGTH(sizeof(fib_rule_hdr))) return false;
    const auto* message = static_cast<const fib_rule_hdr*>(mnl_nlmsg_get_payload(&header));
    if (message->family != AF_INET && message->family != AF_INET6) return false;
    const size_t addressLength = message->family == AF_INET6 ? 16 : 4;
    // Reset so that a field with no attribute in this message keeps its default, such as
    // suppressPrefixLength -1, instead of a previous rule's value.
    rule = {};
    rule.family = message->family;
    rule.sourceLength = message->src_len;
    rule.destinationLength = message->dst_len;
    rule.tos = message->tos;
    rule.action = message->action;
    rule.table = message->table;
    rule.invert = (message->flags & FIB_RULE_INVERT) != 0;
    const auto readAddress = [&](const nlattr* attribute) {
        RouteAddress address;
        // An address attribute of the wrong size gives an unset address rather than a partial
        // copy; for example, a 4-byte FRA_SRC in an AF_INET6 rule reads as "from all".
        if (mnl_attr_get_payload_len(attribute) != addressLength) return address;
        address.family = rule.family;
        std::memcpy(address.bytes.data(), mnl_attr_get_payload(attribute), addressLength);
        return address;
    };
    const auto readName = [](const nlattr* attribute) {
        const auto* text = static_cast<const char*>(mnl_attr_get_payload(attribute));
        // strnlen bounds the name by the payload, so the trailing NUL is dropped and a name
        // without one ends at the payload's end.
        return std::string(text, strnlen(text, mnl_attr_get_payload_len(attribute)));
    };
    const char* begin = static_cast<const char*>(mnl_nlmsg_get_payload_offset(&header, sizeof(fib_rule_hdr)));
    const char* end = static_cast<const char*>(mnl_nlmsg_get_payload_tail(&header));
    // mnl_attr_ok gets the bytes left before the message tail, so the walk stops at the first
    // attribute that does not fit whole.
    for (auto* attribute = reinterpret_cast<const nlattr*>(begin);
         mnl_attr_ok(attribute, static_cast<int>(end - reinterpret_cast<const char*>(attribute)));
         attribute = mnl_attr_next(attribute)) {
        // Integer attributes are read only when their payload is exactly 4 bytes, so a short
        // attribute keeps the field's value from the header or the default.
        const bool isU32 = mnl_attr_get_payload_len(attribute) == 4;
        switch (mnl_attr_get_type(attribute)) {
        case FRA_PRIORITY: if (isU32) rule.priority = mnl_attr_get_u32(attribute); break;
        case FRA_SRC: rule.source = readAddress(attribute); break;
        case FRA_DST: rule.destination = readAddress(attribute); break;
        case FRA_IIFNAME: rule.inputInterface = readName(attribute); break;
        case FRA_OIFNAME: rule.outputInterface = readName(attribute); break;
        case FRA_FWMARK:
            if (isU32) {
                rule.fwmark = mnl_attr_get_u32(attribute);
                rule.hasFwmark = true;
            }
            break;
        case FRA_FWMASK: if (isU32) rule.fwmask = mnl_attr_get_u32(attribute); break;
        // The header's table field is one byte; this attribute carries the full 32-bit table id
        // and takes precedence.
        case FRA_TABLE: if (isU32) rule.table = mnl_attr_get_u32(attribute); break;
        case FRA_GOTO: if (isU32) rule.gotoPriority = mnl_attr_get_u32(attribute); break;
        case FRA_L3MDEV: rule.l3mdev = mnl_attr_get_payload_len(attribute) == 1 && mnl_attr_get_u8(attribute) != 0; break;
        case FRA_SUPPRESS_PREFIXLEN:
            // The cast turns an all-ones value into -1, the struct's "none".
            if (isU32) rule.suppressPrefixLength = static_cast<int32_t>(mnl_attr_get_u32(attribute));
            break;
        default: break;
        }
    }
    return true;
}

namespace {

// Messages that are not rules are skipped, but MNL_CB_OK is still returned so the dump goes on.
int OnRule(const nlmsghdr* header, void* data) {
    RoutingRule rule;
    if (RuleFromMessage(*header, rule)) static_cast<std::vector<RoutingRule>*>(data)->push_back(rule);
    return MNL_CB_OK;
}

class NetlinkRoutingRuleTable final : public IRoutingRuleTable {
public:
    int Read(std::vector<RoutingRule>& rules) override {
        mnl_socket* socket = mnl_socket_open2(NETLINK_ROUTE, SOCK_CLOEXEC);
        if (!socket) return errno;
        int error = 0;
        std::vector<RoutingRule> found;
        if (mnl_socket_bind(socket, 0, MNL_SOCKET_AUTOPID) < 0) {
            error = errno;
        } else {
            // IPv4 first, then IPv6, as `ip rule` and `ip -6 rule` list them.
            for (uint8_t family : {uint8_t(AF_INET), uint8_t(AF_INET6)})
                if ((error = Dump(socket, family, found)) != 0) break;
        }
        mnl_socket_close(socket);
        // On any error the partial results are discarded and the caller's vector is left as it
        // was.
        if (error == 0) rules = std::move(found);
        return error;
    }

private:
    static int Dump(mnl_socket* socket, uint8_t family, std::vector<RoutingRule>& found) {
        char buffer[MNL_SOCKET_BUFFER_SIZE];
        nlmsghdr* request = mnl_nlmsg_put_header(buffer);
        request->nlmsg_type = RTM_GETRULE;
        request->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        // Adding the family gives the two dumps different sequence numbers; mnl_cb_run checks each
        // reply against this number and the socket's port id.
        const unsigned sequence = static_cast<unsigned>(std::time(nullptr)) + family;
        request->nlmsg_seq = sequence;
        auto* message = static_cast<fib_rule_hdr*>(mnl_nlmsg_put_extra_header(request, sizeof(fib_rule_hdr)));
        message->family = family;
        if (mnl_socket_sendto(socket, request, request->nlmsg_len) < 0) return errno;
        const unsigned portId = mnl_socket_get_portid(socket);
        for (;;) {
            const ssize_t length = mnl_socket_recvfrom(socket, buffer, sizeof buffer);
            if (length < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            const int result = mnl_cb_run(buffer, length, sequence, portId, OnRule, &found);
            // A negative result, such as from a netlink error reply or a mismatched sequence, ends
            // the dump with errno.
            if (result < 0) return errno;
            // MNL_CB_STOP comes with the dump's done message; otherwise more parts follow and the
            // loop receives again.
            if (result == MNL_CB_STOP) return 0;
        }
    }
};

}  // namespace

std::unique_ptr<IRoutingRuleTable> CreateRoutingRuleTable() { return std::make_unique<NetlinkRoutingRuleTable>(); }

}  // namespace platform
