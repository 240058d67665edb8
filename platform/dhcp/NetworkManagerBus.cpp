// NetworkManager's DHCP options over the system bus, through sd-bus: the
// device of the interface (GetDeviceByIpIface), its Dhcp4Config object and
// that object's Options dictionary.
#include <systemd/sd-bus.h>

#include "platform/dhcp/DhcpLeases.h"

namespace platform {
namespace {

constexpr const char* kService = "org.freedesktop.NetworkManager";
// A bus that does not answer must not hold the Adapters tab for long.
constexpr uint64_t kCallTimeoutUs = 2'000'000;

struct BusDeleter {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageDeleter {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Bus = std::unique_ptr<sd_bus, BusDeleter>;
using Message = std::unique_ptr<sd_bus_message, MessageDeleter>;

// The object path a property of type "o" holds; empty on any failure.
std::string ObjectProperty(sd_bus* bus, const std::string& path, const char* interface, const char* name) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const int result = sd_bus_get_property(bus, kService, path.c_str(), interface, name, &error, &reply, "o");
    sd_bus_error_free(&error);
    Message owned(reply);
    const char* value = nullptr;
    if (result < 0 || sd_bus_message_read(reply, "o", &value) < 0 || !value) return {};
    return value;
}

// The entries of an a{sv} dictionary whose value is a text; others are skipped.
bool ReadTextDictionary(sd_bus_message* reply, std::map<std::string, std::string>& entries) {
    if (sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "{sv}") < 0) return false;
    while (sd_bus_message_enter_container(reply, SD_BUS_TYPE_DICT_ENTRY, "sv") > 0) {
        const char* key = nullptr;
        const char* contents = nullptr;
        char type = 0;
        if (sd_bus_message_read(reply, "s", &key) < 0 || sd_bus_message_peek_type(reply, &type, &contents) < 0)
            return false;
        const char* value = nullptr;
        if (contents && std::string(contents) == "s") {
            if (sd_bus_message_read(reply, "v", "s", &value) < 0) return false;
            if (key && value) entries[key] = value;
        } else if (sd_bus_message_skip(reply, "v") < 0) {
            return false;
        }
        if (sd_bus_message_exit_container(reply) < 0) return false;
    }
    return sd_bus_message_exit_container(reply) >= 0;
}

// The system bus with a bounded call time; null when it cannot be opened.
Bus OpenSystemBus() {
    sd_bus* raw = nullptr;
    if (sd_bus_open_system(&raw) < 0) return nullptr;
    sd_bus_set_method_call_timeout(raw, kCallTimeoutUs);
    return Bus(raw);
}

// The device object of an interface; empty when NetworkManager does not know it or cannot be asked.
std::string DevicePath(sd_bus* bus, const std::string& interfaceName) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const int result = sd_bus_call_method(bus, kService, "/org/freedesktop/NetworkManager", kService,
                                          "GetDeviceByIpIface", &error, &reply, "s", interfaceName.c_str());
    sd_bus_error_free(&error);
    Message owned(reply);
    const char* device = nullptr;
    if (result < 0 || sd_bus_message_read(reply, "o", &device) < 0 || !device) return {};
    return device;
}

class SystemNetworkManagerBus final : public INetworkManagerBus {
public:
    bool ManagesDevice(const std::string& interfaceName) override {
        const Bus bus = OpenSystemBus();
        if (!bus) return false;
        const std::string device = DevicePath(bus.get(), interfaceName);
        if (device.empty()) return false;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        int managed = 0;
        const int result = sd_bus_get_property_trivial(bus.get(), kService, device.c_str(),
                                                       "org.freedesktop.NetworkManager.Device", "Managed", &error, 'b',
                                                       &managed);
        sd_bus_error_free(&error);
        return result >= 0 && managed;
    }

    std::optional<std::map<std::string, std::string>> Dhcp4Options(const std::string& interfaceName) override {
        sd_bus* raw = nullptr;
        if (sd_bus_open_system(&raw) < 0) return std::nullopt;
        const Bus bus(raw);
        sd_bus_set_method_call_timeout(raw, kCallTimeoutUs);

        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        const int result = sd_bus_call_method(raw, kService, "/org/freedesktop/NetworkManager", kService,
                                              "GetDeviceByIpIface", &error, &reply, "s", interfaceName.c_str());
        // NetworkManager runs but does not know the interface: no lease of its.
        const bool unknownDevice = result < 0 && sd_bus_error_has_name(&error, "org.freedesktop.NetworkManager.UnknownDevice");
        sd_bus_error_free(&error);
        Message deviceReply(reply);
        if (unknownDevice) return std::map<std::string, std::string>{};
        const char* device = nullptr;
        if (result < 0 || sd_bus_message_read(reply, "o", &device) < 0 || !device) return std::nullopt;

        const std::string config = ObjectProperty(raw, device, "org.freedesktop.NetworkManager.Device", "Dhcp4Config");
        std::map<std::string, std::string> options;
        if (config.empty() || config == "/") return options;  // the device uses no DHCP now
        reply = nullptr;
        const int read = sd_bus_get_property(raw, kService, config.c_str(), "org.freedesktop.NetworkManager.DHCP4Config",
                                             "Options", &error, &reply, "a{sv}");
        sd_bus_error_free(&error);
        Message optionsReply(reply);
        if (read < 0 || !ReadTextDictionary(reply, options)) return std::map<std::string, std::string>{};
        return options;
    }
};

}  // namespace

std::unique_ptr<INetworkManagerBus> CreateNetworkManagerBus() { return std::make_unique<SystemNetworkManagerBus>(); }

}  // namespace platform
