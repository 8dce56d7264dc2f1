#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosting/network/natpmp.hpp"
#include "hosting/network/upnp_mapping.hpp"
#include "hosting/network/upnp_soap.hpp"
#include "network_udp_peer.hpp"
#include "support/fake_http_server.hpp"
#include "support/runtime_task.hpp"

namespace ruvo::hosting::network {
namespace {

using boost::asio::ip::address_v4;
using testing::Datagram;
using testing::ScriptedUdpPeer;

const std::string wan_ip2 = "urn:schemas-upnp-org:service:WANIPConnection:2";

Datagram ssdp_answer(std::string_view location_line) {
    const std::string text = "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: urn:schemas-upnp-org:device:InternetGatewayDevice:1\r\n" +
                             std::string(location_line) + "\r\nSERVER: test\r\n\r\n";
    return Datagram(text.begin(), text.end());
}

// Answers the search with `lines`, one datagram each.
ScriptedUdpPeer::Script ssdp_answers(std::vector<std::string> lines) {
    return [lines = std::move(lines)](const Datagram&, std::size_t index) {
        std::vector<Datagram> out;
        if (index == 0) {
            for (const auto& line : lines) out.push_back(ssdp_answer(line));
        }
        return out;
    };
}

std::string device_description(std::string_view control_url, std::string_view padding = "") {
    return "<?xml version=\"1.0\"?><root><device><deviceList><device><deviceList><device><serviceList><service><serviceType>" + wan_ip2 +
           "</serviceType><controlURL>" + std::string(control_url) + "</controlURL></service></serviceList></device></deviceList>"
           "</device></deviceList></device>" + std::string(padding) + "</root>";
}

std::string action_of(const test::RecordedRequest& request) {
    const auto header = request.headers.get("SOAPAction").value_or("");
    const auto hash = header.find('#');
    return hash == std::string::npos ? header : header.substr(hash + 1, header.size() - hash - 2);
}

test::FakeResponse fault(std::string_view code, std::size_t size = 0) {
    std::string body = "<s:Envelope><s:Body><s:Fault><detail><UPnPError><errorCode>" + std::string(code) +
                       "</errorCode></UPnPError></detail></s:Fault></s:Body></s:Envelope>";
    if (body.size() < size) body.append(size - body.size(), ' ');
    return {.status = 500, .body = body};
}

// A router whose ports are all free and which maps whatever it is asked.
void serve_willing_router(test::FakeHttpServer& router, std::string path) {
    router.route("POST", std::move(path), [](const test::RecordedRequest& request) -> test::FakeResponse {
        if (action_of(request) == "GetSpecificPortMappingEntry") return fault("714");
        return {.status = 200, .body = "<ok/>"};
    });
}

Result<UpnpMapping> discover(const ScriptedUdpPeer& ssdp) {
    UpnpDiscovery discovery{.search_to = {address_v4::loopback(), ssdp.port()}, .loopback_routers = true};
    return test::run_on_runtime(upnp_discover_and_map(address_v4::loopback(), 25567, {}, discovery));
}

std::vector<std::string> paths_of(const test::FakeHttpServer& server, std::string_view method) {
    std::vector<std::string> paths;
    for (const auto& request : server.requests()) {
        if (request.method == method) paths.push_back(request.path());
    }
    return paths;
}

TEST(UpnpMapping, MapsAFreePortOnTheAnsweringRouter) {
    test::FakeHttpServer router;
    router.route("GET", "/rootDesc.xml", {.status = 200, .body = device_description("/ctl/IPConn")});
    serve_willing_router(router, "/ctl/IPConn");
    ScriptedUdpPeer ssdp(ssdp_answers({"LOCATION: " + router.url("/rootDesc.xml")}));

    const auto mapping = discover(ssdp);
    ASSERT_TRUE(mapping) << mapping.error();
    EXPECT_EQ(mapping->control_url, router.url("/ctl/IPConn"));
    EXPECT_EQ(mapping->service_type, wan_ip2);
    EXPECT_EQ(mapping->internal_port, 25567);
    EXPECT_GE(mapping->external_port, 49152);
    EXPECT_LE(mapping->external_port, 65151);

    const auto search = ssdp.requests().at(0);
    EXPECT_EQ(std::string(search.begin(), search.end()), ssdp_search_text());
    EXPECT_EQ(search.size(), 137u);

    const auto requests = router.requests();
    ASSERT_EQ(requests.size(), 3u);
    const auto& added = requests[2];
    EXPECT_EQ(added.headers.get("SOAPAction").value_or(""), "\"" + wan_ip2 + "#AddPortMapping\"");
    EXPECT_EQ(added.headers.get("Content-Type").value_or(""), "text/xml; charset=utf-8");
    EXPECT_EQ(added.body, upnp_soap_body(wan_ip2, "AddPortMapping", add_port_mapping_arguments(mapping->external_port, 25567, address_v4::loopback())));
    EXPECT_NE(added.body.find("<NewExternalPort>" + std::to_string(mapping->external_port) + "</NewExternalPort><NewProtocol>TCP</NewProtocol>"
                              "<NewInternalPort>25567</NewInternalPort><NewInternalClient>127.0.0.1</NewInternalClient>"),
              std::string::npos);

    // A renewal asks for the same port again; a removal names it.
    ASSERT_TRUE(test::run_on_runtime(upnp_renew_mapping(*mapping)));
    test::run_on_runtime(delete_port_mapping(RouterMapping(*mapping)));
    const auto after = router.requests();
    ASSERT_EQ(after.size(), 5u);
    EXPECT_EQ(after[3].body, added.body);
    EXPECT_EQ(action_of(after[4]), "DeletePortMapping");
    EXPECT_EQ(after[4].body, upnp_soap_body(wan_ip2, "DeletePortMapping", port_entry_arguments(mapping->external_port)));
}

TEST(UpnpMapping, BelievesOnlyALocationHeaderNamingTheSender) {
    test::FakeHttpServer router;  // every description is missing, so each router is given up
    const auto at = [&](std::string_view path) { return router.url(path); };
    const auto port = std::to_string(router.port());
    ScriptedUdpPeer ssdp(ssdp_answers({
        "LOCATION: " + at("/a"),
        "Location: " + at("/b"),
        "location: \t " + at("/c") + "  ",
        " LOCATION: " + at("/d"),
        "LOCATION : " + at("/e"),
        "LOCATION: http://localhost:" + port + "/f",
        "LOCATION: https://127.0.0.1:" + port + "/g",
        "LOCATION: http://user:secret@127.0.0.1:" + port + "/h",
        "LOCATION: " + at("/ninth"),  // past the eight answers examined
    }));
    EXPECT_EQ(discover(ssdp).error(), "No router accepted a temporary UPnP mapping.");
    EXPECT_EQ(paths_of(router, "GET"), (std::vector<std::string>{"/a", "/b", "/c"}));
}

TEST(UpnpMapping, GivesUpARouterAndTriesTheNextAnswer) {
    test::FakeHttpServer router;
    std::string tags_4096;
    while (std::ranges::count(device_description("/ok", tags_4096), '<') < 4096) tags_4096 += "<!---->";
    router.route("GET", "/too-many-tags.xml", {.status = 200, .body = device_description("/never", tags_4096 + "<!---->")});
    router.route("GET", "/elsewhere.xml", {.status = 200, .body = device_description("http://10.0.0.9/ctl")});
    router.route("GET", "/taken.xml", {.status = 200, .body = device_description("/taken")});
    router.route("POST", "/taken", test::FakeResponse{.status = 200, .body = "<entry/>"});
    router.route("GET", "/ok.xml", {.status = 200, .body = device_description("/ok", tags_4096)});
    serve_willing_router(router, "/ok");
    ScriptedUdpPeer ssdp(ssdp_answers({"LOCATION: " + router.url("/too-many-tags.xml"), "LOCATION: " + router.url("/elsewhere.xml"),
                                       "LOCATION: " + router.url("/taken.xml"), "LOCATION: " + router.url("/ok.xml")}));

    const auto mapping = discover(ssdp);
    ASSERT_TRUE(mapping) << mapping.error();
    EXPECT_EQ(mapping->control_url, router.url("/ok"));
    // Three taken ports on the third router, then the fourth maps at once.
    EXPECT_EQ(paths_of(router, "POST"), (std::vector<std::string>{"/taken", "/taken", "/taken", "/ok", "/ok"}));
}

struct SoapCase {
    const char* name;
    test::FakeResponse answer;
    std::string expected;  // the body, or the error text
};

TEST(UpnpSoap, ReadsFaultsAndBodiesWithinTheirLimits) {
    std::string invalid_utf8 = "<ok>\xff</ok>";
    const std::vector<SoapCase> cases = {
        {"success", {.status = 200, .body = "<ok/>"}, "<ok/>"},
        {"no such entry", fault("714"), "upnp-no-entry"},
        {"a fault of 8192 bytes", fault("714", 8192), "upnp-no-entry"},
        {"a fault of 8193 bytes", fault("714", 8193), "Router rejected the request."},
        {"a chunked fault of 8193 bytes", [] {
             auto answer = fault("714", 8193);
             answer.chunked = true;
             return answer;
         }(),
         "Router rejected the request."},
        {"another fault", fault("718"), "Router rejected the request."},
        {"not found", {.status = 404, .body = "<x/>"}, "Router rejected the request."},
        {"a body of 131072 bytes", {.status = 200, .body = std::string(131072, 'a')}, std::string(131072, 'a')},
        {"a body of 131073 bytes", {.status = 200, .body = std::string(131073, 'a')}, "Router response is too large."},
        {"not UTF-8", {.status = 200, .body = invalid_utf8}, "Router response is invalid."},
        {"a body that breaks off", {.status = 200, .body = std::string(1000, 'a'), .break_after = 10}, "Router response failed."},
        {"a redirect is not followed", test::FakeResponse::redirect("/elsewhere"), ""},
        {"no answer in 2 s", {.status = 200, .stall = true}, "Router did not respond."},
    };
    for (const auto& c : cases) {
        test::FakeHttpServer router;
        router.route("POST", "/ctl", c.answer);
        router.route("POST", "/elsewhere", test::FakeResponse{.status = 200, .body = "followed"});
        const auto result = test::run_on_runtime(upnp_soap_call(router.url("/ctl"), wan_ip2, "GetSpecificPortMappingEntry", port_entry_arguments(50000)));
        EXPECT_EQ(result ? *result : result.error(), c.expected) << c.name;
    }
}

TEST(UpnpSoap, ARouterThatIsGoneEndsTheCallQuietly) {
    std::string gone_url;
    {
        test::FakeHttpServer router;
        gone_url = router.url("/ctl");
    }
    EXPECT_EQ(test::run_on_runtime(upnp_soap_call(gone_url, wan_ip2, "AddPortMapping", "")).error(), "Router did not respond.");
    UpnpMapping mapping{gone_url, wan_ip2, address_v4::loopback(), 50000, 25567};
    test::run_on_runtime(delete_port_mapping(RouterMapping(mapping)));  // ends, and tells nothing
}

}  // namespace
}  // namespace ruvo::hosting::network
