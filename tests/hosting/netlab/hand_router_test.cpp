// A hand-made router on the lab's LAN for the answers Debian's miniupnpd never gives: the
// search goes to the real multicast group and the answers come from real router addresses.

#include <gtest/gtest.h>

#include "hand_router.hpp"
#include "hosting/network/natpmp.hpp"
#include "hosting/network/upnp_mapping.hpp"
#include "lab_environment.hpp"
#include "lab_peers.hpp"
#include "support/runtime_task.hpp"

namespace ruvo::netlab {
namespace {

namespace network = hosting::network;
using boost::asio::ip::make_address_v4;

const std::string wan_ip1 = "urn:schemas-upnp-org:service:WANIPConnection:1";
const std::string wan_ppp1 = "urn:schemas-upnp-org:service:WANPPPConnection:1";
const std::string no_router = "No router accepted a temporary UPnP mapping.";
// Cases that need a usable answer send this line as it stands; others alter the spelling, the host
// or the sender to see which change makes the answer unusable.
const std::string location = "LOCATION: http://10.77.0.1:5000/rootDesc.xml";

Datagram bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// The header line goes in whole and unchecked, so a case controls its letter case, blanks and
// address. Everything else in the answer is the same for all cases, which leaves the LOCATION line
// and the sender as the only differences.
UdpReply ssdp_answer(const std::string& location_line, bool foreign = false) {
    return {bytes_of("HTTP/1.1 200 OK\r\nST: urn:schemas-upnp-org:device:InternetGatewayDevice:1\r\n" + location_line + "\r\nSERVER: lab\r\n\r\n"),
            foreign};
}

std::string service(const std::string& type, const std::string& control) {
    return "<service><serviceType>" + type + "</serviceType><controlURL>" + control + "</controlURL></service>";
}

// Nests the services three devices deep, gateway, WAN device and WAN connection device. The text
// is inserted raw, so a case can list several services or put a foreign element between them.
std::string description(const std::string& services) {
    return "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device>"
           "<deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType><deviceList><device>"
           "<deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType><deviceList><device>"
           "<deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType><serviceList>" +
           services + "</serviceList></device></deviceList></device></deviceList></device></root>";
}

// A SOAP fault carrying error 714 ("no such entry"), padded to `size` bytes.
std::string no_entry_fault(std::size_t size) {
    std::string body =
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><s:Fault><faultcode>s:Client</faultcode>"
        "<faultstring>UPnPError</faultstring><detail><UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>714</errorCode>"
        "<errorDescription>NoSuchEntryInArray</errorDescription></UPnPError></detail></s:Fault></s:Body></s:Envelope>";
    // `size` must not be below the length of the fault itself: the subtraction is unsigned and
    // would wrap to a huge count. The blanks come after the closing tag, so the XML stays the same
    // and only the number of bytes changes.
    body.append(size - body.size(), ' ');
    return body;
}

// Takes the action name from between the '#' and the closing quote: a header value ending in
// "#AddPortMapping" with its quote gives AddPortMapping. Without a '#' the result is empty, which
// matches no action.
std::string soap_action(const HttpExchange& request) {
    const auto at = request.headers.find('#');
    if (at == std::string::npos) return "";
    const auto end = request.headers.find_first_of("\"\r\n", at);
    return request.headers.substr(at + 1, end - at - 1);
}

// One row of the search test. All of `answers` go out in order in reply to the first search;
// `services` fills the description and `fault_size` sets the length of the 714 fault. The defaults
// describe a router that works, so a row names only what it changes.
struct SearchCase {
    std::string name;
    std::vector<UdpReply> answers;
    std::string services = service(wan_ip1, "/ctl/IPConn");
    std::size_t fault_size = 400;
    std::string expected_control;  // empty: no mapping
    std::string expected_service = wan_ip1;
};

// Nine datagrams end the search at once, so a case that maps nothing does not wait for the
// answer window: fills the answers up to nine with junk.
std::vector<UdpReply> then_junk(std::vector<UdpReply> answers) {
    while (answers.size() < 9) answers.push_back({bytes_of("HTTP/1.1 200 OK\r\n\r\n")});
    // The junk stands behind the case's own answers, so those are read first: one answer gets
    // eight junk ones after it. Junk carries no LOCATION and so cannot lead to a mapping itself.
    return answers;
}

class HandMadeRouter : public ::testing::Test {
protected:
    // The test bodies dereference the_lab(), so the check has to come before them; GoogleTest does
    // not run a body after its SetUp has skipped or failed.
    void SetUp() override { RUVO_NEED_LAB(); }
};

// Each row is a full run of search, description, entry query and mapping against a fresh pair of
// peers. The rows come in pairs around a limit where there is one: the eighth answer still counts
// and the ninth does not, a fault of 8192 bytes is accepted and one of 8193 is not.
TEST_F(HandMadeRouter, SearchAnswersDescriptionsAndFaultsDecideWhereTheMappingIsMade) {
    const std::vector<SearchCase> cases = {
        {.name = "upper-case header", .answers = {ssdp_answer(location)}, .expected_control = "http://10.77.0.1:5000/ctl/IPConn"},
        {.name = "mixed case, no space", .answers = {ssdp_answer("Location:http://10.77.0.1:5000/rootDesc.xml")},
         .expected_control = "http://10.77.0.1:5000/ctl/IPConn"},
        {.name = "lower case, trailing blanks", .answers = {ssdp_answer("location: http://10.77.0.1:5000/rootDesc.xml \t")},
         .expected_control = "http://10.77.0.1:5000/ctl/IPConn"},
        {.name = "space before the name", .answers = then_junk({ssdp_answer(" " + location)})},
        {.name = "space before the colon", .answers = then_junk({ssdp_answer("LOCATION : http://10.77.0.1:5000/rootDesc.xml")})},
        {.name = "host name", .answers = then_junk({ssdp_answer("LOCATION: http://router.lan:5000/rootDesc.xml")})},
        {.name = "https", .answers = then_junk({ssdp_answer("LOCATION: https://10.77.0.1:5000/rootDesc.xml")})},
        {.name = "user name", .answers = then_junk({ssdp_answer("LOCATION: http://admin@10.77.0.1:5000/rootDesc.xml")})},
        {.name = "another host than the sender", .answers = then_junk({ssdp_answer("LOCATION: http://10.77.0.9:5000/rootDesc.xml")})},
        {.name = "public sender naming itself", .answers = then_junk({ssdp_answer("LOCATION: http://198.51.100.1:5000/rootDesc.xml", true)})},
        {.name = "public sender naming the router", .answers = then_junk({ssdp_answer(location, true)})},
        {.name = "a router as the eighth answer",
         .answers = [] {
             // Seven answers that name a host other than their sender are passed over, and the
             // eighth is still examined.
             std::vector<UdpReply> answers(7, ssdp_answer("LOCATION: http://10.77.0.9:5000/rootDesc.xml"));
             answers.push_back(ssdp_answer(location));
             return answers;
         }(),
         .expected_control = "http://10.77.0.1:5000/ctl/IPConn"},
        {.name = "a router as the ninth answer",
         .answers = [] {
             // Eight unusable answers use up the allowance, so the good ninth one must not lead to
             // a mapping. With nine in all, this row needs no junk to end the search.
             std::vector<UdpReply> answers(8, ssdp_answer("LOCATION: http://198.51.100.1:5000/rootDesc.xml", true));
             answers.push_back(ssdp_answer(location));
             return answers;
         }()},
        {.name = "WANPPP listed first", .answers = {ssdp_answer(location)},
         .services = service(wan_ppp1, "/ctl/PPPConn") + service(wan_ip1, "/ctl/IPConn"),
         .expected_control = "http://10.77.0.1:5000/ctl/PPPConn", .expected_service = wan_ppp1},
        {.name = "interrupted service list", .answers = then_junk({ssdp_answer(location)}),
         .services = service(wan_ip1, "/ctl/IPConn") + "<note/>" + service(wan_ip1, "/ctl/IPConn2")},
        {.name = "control on another host", .answers = then_junk({ssdp_answer(location)}),
         .services = service(wan_ip1, "http://10.77.0.9:5000/ctl/IPConn")},
        {.name = "714 in a fault of 8192 bytes", .answers = {ssdp_answer(location)}, .fault_size = 8192,
         .expected_control = "http://10.77.0.1:5000/ctl/IPConn"},
        {.name = "714 in a fault of 8193 bytes", .answers = then_junk({ssdp_answer(location)}), .fault_size = 8193},
    };
    // The peers live for one round only: their destructors free ports 1900 and 5000 for the next
    // row, and the recorded requests start again from none.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RouterUdpPeer ssdp(*the_lab(), 1900, true, [&](const Datagram&, std::size_t index) {
            // Only the first search is answered, so the junk count holds for the whole run.
            return index == 0 ? c.answers : std::vector<UdpReply>{};
        });
        RouterHttpPeer http(*the_lab(), [&](const HttpExchange& request) {
            if (request.method == "GET") return RouterHttpPeer::response(200, description(c.services));
            // Error 714 says that the port has no entry yet, which is the answer that lets the
            // client go on to AddPortMapping. The fault travels with status 500, so the client has
            // to read the body of a failed response to find it.
            if (soap_action(request) == "GetSpecificPortMappingEntry") return RouterHttpPeer::response(500, no_entry_fault(c.fault_size));
            return RouterHttpPeer::response(200, "<s:Envelope><s:Body><u:AddPortMappingResponse/></s:Body></s:Envelope>");
        });
        const auto mapped = test::run_on_runtime(network::upnp_discover_and_map(pc_ipv4(), 25567));
        ASSERT_EQ(ssdp.requests().size(), 1u) << "one search, sent to the multicast group";
        // Puts descriptions and SOAP calls into one list in the order they arrived, a GET by its
        // path and the rest by action name.
        const auto actions = [&] {
            std::vector<std::string> out;
            for (const auto& request : http.requests()) out.push_back(request.method == "GET" ? request.path : soap_action(request));
            return out;
        }();
        if (c.expected_control.empty()) {
            // The streamed text is evaluated only when the assertion fails, which is exactly when
            // `mapped` holds a value to read.
            ASSERT_FALSE(mapped) << mapped->control_url;
            EXPECT_EQ(mapped.error(), no_router);
            // Some refused rows get as far as the description or the entry query, so only the
            // mapping itself is ruled out here.
            EXPECT_EQ(std::count(actions.begin(), actions.end(), "AddPortMapping"), 0);
            continue;
        }
        ASSERT_TRUE(mapped) << mapped.error();
        // The description gives a relative path such as /ctl/IPConn; the expected URL shows it
        // joined to the host and port the description came from.
        EXPECT_EQ(mapped->control_url, c.expected_control);
        EXPECT_EQ(mapped->service_type, c.expected_service);
        // Exact order and number: the entry query must come before the mapping, and nothing is
        // asked twice.
        EXPECT_EQ(actions, (std::vector<std::string>{"/rootDesc.xml", "GetSpecificPortMappingEntry", "AddPortMapping"}));
    }
}

// Builds a NAT-PMP answer to a TCP mapping request, high byte first. The fixed 0x63, 0xdf is the
// internal port, 99 * 256 + 223 = 25567, and must agree with the port the test asks for; external
// port 40001 becomes 0x9c, 0x41.
Datagram natpmp_answer(std::uint16_t result, std::uint16_t external_port, std::uint32_t lifetime, std::size_t size = 16) {
    Datagram answer{0, 130, static_cast<std::uint8_t>(result >> 8), static_cast<std::uint8_t>(result), 0, 0, 0, 9, 0x63, 0xdf,
                    static_cast<std::uint8_t>(external_port >> 8), static_cast<std::uint8_t>(external_port),
                    static_cast<std::uint8_t>(lifetime >> 24), static_cast<std::uint8_t>(lifetime >> 16), static_cast<std::uint8_t>(lifetime >> 8),
                    static_cast<std::uint8_t>(lifetime)};
    // A size of 20 adds four zero bytes behind otherwise valid fields, so only the length can
    // cause the refusal.
    answer.resize(size, 0);
    return answer;
}

// Each refused row differs from the accepted two-minute one in a single value: lifetime, length or
// result code. The rows with 60 and 59 seconds mark the shortest lifetime that is taken.
TEST_F(HandMadeRouter, NatPmpTakesOnlyAnExactSuccessfulAnswerOfAtLeastAMinute) {
    struct Case {
        std::string name;
        Datagram answer;
        bool mapped;
    };
    const std::vector<Case> cases = {
        {"two minutes", natpmp_answer(0, 40001, 120), true},
        {"exactly a minute", natpmp_answer(0, 40001, 60), true},
        {"lifetime 59", natpmp_answer(0, 40001, 59), false},
        {"20 bytes", natpmp_answer(0, 40001, 120, 20), false},
        {"result 2 (not authorised)", natpmp_answer(2, 40001, 120), false},
    };
    const auto gateway = make_address_v4(router_lan_address);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every request gets the same answer, so a repeated one is refused for the same reason and
        // the count below shows how often the client asked.
        RouterUdpPeer natpmp(*the_lab(), 5351, false, [&](const Datagram&, std::size_t) { return std::vector<UdpReply>{{c.answer}}; });
        const auto granted = test::run_on_runtime(network::natpmp_map_port(gateway, 25567, 0, 120));
        if (c.mapped) {
            // Port 40001 appears only in the answer, not in the call, so a match proves it was
            // read from there. A refused mapping shows up as 0 instead of reading a missing value.
            EXPECT_EQ(granted.value_or(0), 40001);
            EXPECT_EQ(natpmp.requests().size(), 1u);
        } else {
            ASSERT_FALSE(granted) << *granted;
            EXPECT_EQ(granted.error(), "Router did not accept NAT-PMP.");
            EXPECT_EQ(natpmp.requests().size(), 2u) << "asked once more before giving up";
        }
    }
}

}  // namespace
}  // namespace ruvo::netlab
