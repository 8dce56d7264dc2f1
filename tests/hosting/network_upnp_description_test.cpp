#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosting/network/upnp_description.hpp"

namespace ruvo::hosting::network {
namespace {

std::string service(std::string_view type, std::string_view control) {
    return "<service><serviceType>" + std::string(type) + "</serviceType><serviceId>x</serviceId><controlURL>" + std::string(control) +
           "</controlURL><SCPDURL>/scpd.xml</SCPDURL></service>";
}

std::string description(std::string_view device_body) {
    return "<?xml version=\"1.0\"?><!-- a router --><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><specVersion><major>1</major>"
           "</specVersion><URLBase>http://10.0.0.1:1/</URLBase><device><deviceType>urn:x</deviceType>" +
           std::string(device_body) + "</device></root>";
}

const std::string ip1 = "urn:schemas-upnp-org:service:WANIPConnection:1";
const std::string ip2 = "urn:schemas-upnp-org:service:WANIPConnection:2";
const std::string ppp1 = "urn:schemas-upnp-org:service:WANPPPConnection:1";

struct DescriptionCase {
    const char* name;
    std::string xml;
    std::string expected;  // "type control" of the chosen service, "none", or "rejected"
};

TEST(UpnpDescription, ReadsTheDeviceTreeAndFindsTheFirstWanService) {
    const std::string nested = "<deviceList><device><deviceList><device><serviceList>" + service(ip2, "/ctl/IPConn") +
                               "</serviceList></device></deviceList></device></deviceList>";
    const std::vector<DescriptionCase> cases = {
        {"two levels down", description(nested), ip2 + " /ctl/IPConn"},
        {"PPP listed first wins", description("<serviceList>" + service(ppp1, "/ppp") + service(ip1, "/ip") + "</serviceList>"),
         ppp1 + " /ppp"},
        {"own services before embedded ones",
         description("<serviceList>" + service(ip1, "/own") + "</serviceList>" + nested), ip1 + " /own"},
        {"other services are passed over",
         description("<serviceList>" + service("urn:schemas-upnp-org:service:Layer3Forwarding:1", "/l3") + service(ip1, "/ip") +
                     "</serviceList>"),
         ip1 + " /ip"},
        {"entities are decoded", description("<serviceList>" + service(ip1, "/ctl?a=1&amp;b=2") + "</serviceList>"), ip1 + " /ctl?a=1&b=2"},
        {"no WAN service", description("<serviceList>" + service("urn:other", "/o") + "</serviceList>"), "none"},
        {"no services at all", description(""), "none"},
        {"a service without controlURL rejects all",
         description("<serviceList>" + service(ip1, "/ip") + "<service><serviceType>" + ip2 + "</serviceType></service></serviceList>"),
         "rejected"},
        {"names in another case are not fields",
         description("<serviceList><service><ServiceType>" + ip1 + "</ServiceType><controlUrl>/x</controlUrl></service></serviceList>"),
         "rejected"},
        {"an interrupted list",
         description("<serviceList>" + service(ppp1, "/a") + "<note/>" + service(ip1, "/b") + "</serviceList>"), "rejected"},
        {"a repeated field",
         description("<serviceList><service><serviceType>" + ip1 + "</serviceType><serviceType>" + ip2 +
                     "</serviceType><controlURL>/c</controlURL></service></serviceList>"),
         "rejected"},
        {"two serviceLists", description("<serviceList></serviceList><serviceList></serviceList>"), "rejected"},
        {"no device", "<root><specVersion/></root>", "rejected"},
        {"not XML", "<root><device>", "rejected"},
        {"an empty control URL", description("<serviceList>" + service(ip1, "") + "</serviceList>"), ip1 + " "},
    };
    for (const auto& c : cases) {
        const auto root = read_device_description(c.xml);
        std::string got = "rejected";
        if (root) {
            const auto* found = find_igd_service(*root);
            got = found ? found->serviceType + " " + found->controlURL : "none";
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace ruvo::hosting::network
