#pragma once
// A router's UPnP device description read into the few records the port mapping needs: the
// device tree with each device's services. Everything else in the document is skipped.

#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace ruvo::hosting::network {

struct UpnpService {
    std::string serviceType;
    std::string controlURL;
};

struct UpnpDevice {
    std::vector<UpnpService> services;  // serviceList, in document order
    std::vector<UpnpDevice> devices;    // deviceList, in document order
};

// The root device of a description. The caller has bounded its size and its "<" count.
Result<UpnpDevice> read_device_description(std::string_view xml);

inline constexpr std::string_view upnp_service_types[] = {
    "urn:schemas-upnp-org:service:WANIPConnection:1",
    "urn:schemas-upnp-org:service:WANIPConnection:2",
    "urn:schemas-upnp-org:service:WANPPPConnection:1",
};

// The first WAN connection service in document order: a device's own services before those of
// its embedded devices, depth first.
const UpnpService* find_igd_service(const UpnpDevice& device);

}  // namespace ruvo::hosting::network
