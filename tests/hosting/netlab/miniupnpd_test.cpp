// Debian's miniupnpd as the lab's router: what the router methods get from a real one, and
// that its mappings really carry a connection from the internet to this PC.

#include <gtest/gtest.h>

#include "hosting/network/gateway_detection.hpp"
#include "hosting/network/natpmp.hpp"
#include "hosting/network/upnp_mapping.hpp"
#include "lab_environment.hpp"
#include "lab_peers.hpp"
#include "lab_router.hpp"
#include "support/runtime_task.hpp"

namespace ruvo::netlab {
namespace {

namespace network = hosting::network;
using boost::asio::ip::make_address_v4;


class PackagedMiniupnpd : public ::testing::Test {
protected:
    void SetUp() override { RUVO_NEED_LAB(); }

    // A helper that returns a value cannot use ASSERT, so a router that failed to start is
    // reported here and still returned. The caller must keep the pointer, since dropping it stops
    // the daemon.
    std::unique_ptr<Miniupnpd> start(MiniupnpdOptions options = {}) {
        auto router = std::make_unique<Miniupnpd>(*the_lab(), options);
        EXPECT_EQ(router->failure(), "");
        return router;
    }
};

TEST_F(PackagedMiniupnpd, UpnpMappingCarriesAnInternetConnectionToThePcUntilRemoved) {
    const auto router = start();
    // Takes the port that the mapping leads to; without a listener there, a working mapping would
    // look the same as a missing one.
    GreetingListener listener;
    ASSERT_TRUE(listener.bound());

    const auto mapped = test::run_on_runtime(network::upnp_discover_and_map(pc_ipv4(), 25567));
    ASSERT_TRUE(mapped) << mapped.error() << "\n" << router->log();
    EXPECT_EQ(mapped->control_url, "http://10.77.0.1:5000/ctl/IPConn");
    EXPECT_EQ(mapped->service_type, "urn:schemas-upnp-org:service:WANIPConnection:2");
    EXPECT_GE(mapped->external_port, 49152);
    // The external port lies between 49152 and 65151, so it always fits in 16 bits.
    EXPECT_LT(mapped->external_port, 49152 + 16000);
    // A free port was asked for first (714), then mapped.
    EXPECT_NE(router->log().find("#GetSpecificPortMappingEntry"), std::string::npos);
    EXPECT_EQ(router->add_port_mapping_requests(), 1u);

    const auto port = std::to_string(mapped->external_port);
    // The greeting comes from GreetingListener, so this shows that the connection crossed the
    // router and reached the PC, and not merely that a rule exists.
    EXPECT_EQ(ask_prober("connect " + port), "ok hello");
    const auto forwards = upnp_port_forwards(*the_lab());
    ASSERT_EQ(forwards.size(), 1u);
    EXPECT_NE(forwards[0].find("dport " + port + " dnat ip to 10.77.0.2:25567"), std::string::npos) << forwards[0];

    // Renewing sends a second AddPortMapping, yet the rule count stays at one: the mapping is
    // refreshed, not doubled.
    ASSERT_TRUE(test::run_on_runtime(network::upnp_renew_mapping(*mapped)));
    EXPECT_EQ(router->add_port_mapping_requests(), 2u);
    EXPECT_EQ(upnp_port_forwards(*the_lab()).size(), 1u);

    test::run_on_runtime(network::delete_port_mapping(network::RouterMapping(*mapped)));
    EXPECT_TRUE(upnp_port_forwards(*the_lab()).empty());
    // The listener is still running, so a failed connection here comes from the missing mapping.
    EXPECT_TRUE(ask_prober("connect " + port).starts_with("fail")) << "the internet still reaches the PC";
}

TEST_F(PackagedMiniupnpd, NatPmpGrantsTwoMinutesOnTheDetectedGatewayAndRemovesWithZero) {
    const auto router = start();
    GreetingListener listener;
    const auto gateway = network::detect_default_gateway(pc_ipv4());
    ASSERT_TRUE(gateway) << gateway.error();
    EXPECT_EQ(gateway->to_string(), router_lan_address);

    // External port 0 states no preference; the router picks one, and check_natpmp_answer takes it
    // from the answer.
    const auto request = network::build_natpmp_request(25567, 0, 120);
    const auto answer = natpmp_raw_exchange(request);
    ASSERT_TRUE(answer);
    // The size is checked before the readers below, which do not check bounds. In the 16 bytes,
    // the result code is at 2, the external port at 10 and the lifetime at 12.
    ASSERT_EQ(answer->size(), 16u);
    EXPECT_EQ(be16_at(*answer, 2), 0) << "result code";
    EXPECT_EQ(be32_at(*answer, 12), 120u) << "lifetime";
    const auto granted = network::check_natpmp_answer(*answer, 25567, 120);
    ASSERT_TRUE(granted);
    EXPECT_EQ(ask_prober("connect " + std::to_string(*granted)), "ok hello");

    // The same request from the method itself gets the same port back.
    EXPECT_EQ(test::run_on_runtime(network::natpmp_map_port(*gateway, 25567, *granted, 120)).value(), *granted);

    // A lifetime of zero asks for removal, and the router confirms it with external port and
    // lifetime both zero.
    const auto removal = natpmp_raw_exchange(network::build_natpmp_request(25567, 0, 0));
    ASSERT_TRUE(removal);
    ASSERT_EQ(removal->size(), 16u);
    EXPECT_EQ(be16_at(*removal, 10), 0) << "external port of a removal";
    EXPECT_EQ(be32_at(*removal, 12), 0u) << "lifetime of a removal";
    // NAT-PMP mappings go into the same nftables chain as UPnP ones, so this list covers them too.
    EXPECT_TRUE(upnp_port_forwards(*the_lab()).empty());
}

TEST_F(PackagedMiniupnpd, RefusesEveryMappingWhileItsOnlyWanAddressIsReserved) {
    // Only this option changes; UPnP stays on and the table keeps its defaults. Without ext_ip the
    // daemon has just the address on wan0 to go by.
    const auto router = start({.report_public_address = false});

    const auto upnp = test::run_on_runtime(network::upnp_discover_and_map(pc_ipv4(), 25567));
    ASSERT_FALSE(upnp);
    EXPECT_EQ(upnp.error(), "No router accepted a temporary UPnP mapping.");
    // Three free ports tried, each refused with 501, then the router is given up.
    EXPECT_EQ(router->add_port_mapping_requests(), 3u);
    // One copy of the log is searched, so the count and the text shown on failure belong together.
    const auto log = router->log();
    std::size_t refusals = 0;
    for (auto at = log.find("UPnPError 501"); at != std::string::npos; at = log.find("UPnPError 501", at + 1)) ++refusals;
    EXPECT_EQ(refusals, 3u) << log;

    // The raw exchange shows the router's own result code, which the method's general error below
    // does not reveal.
    const auto answer = natpmp_raw_exchange(network::build_natpmp_request(25567, 0, 120));
    ASSERT_TRUE(answer);
    EXPECT_EQ(be16_at(*answer, 2), 3) << "NAT-PMP result: network failure";
    const auto natpmp = test::run_on_runtime(network::natpmp_map_port(make_address_v4(router_lan_address), 25567, 0, 120));
    ASSERT_FALSE(natpmp);
    EXPECT_EQ(natpmp.error(), "Router did not accept NAT-PMP.");
    // After both protocols were refused, no half-made rule may be left in the chain.
    EXPECT_TRUE(upnp_port_forwards(*the_lab()).empty());
}

}  // namespace
}  // namespace ruvo::netlab
