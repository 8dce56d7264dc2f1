/*
 * Checks the NAT-PMP client against a scripted UDP router on loopback. `NatPmpAnswer` turns a set
 * of fields into reply bytes, `answers` plays such replies by request number, and `exchange` runs
 * the client against that router. The cases cover the request bytes, which replies are accepted,
 * the second attempt after a bad or absent reply, and which gateway addresses count as local.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosting/network/natpmp.hpp"
#include "network_udp_peer.hpp"
#include "support/runtime_task.hpp"

namespace ruvo::hosting::network {
namespace {

using testing::Datagram;
using testing::ScriptedUdpPeer;

// The defaults make a reply that is accepted, so a case names only the field it spoils. Opcode 130
// is 128 plus the request's opcode 2, the way NAT-PMP marks a reply to a TCP mapping.
struct NatPmpAnswer {
    std::uint8_t version = 0;
    std::uint8_t opcode = 130;
    std::uint16_t result = 0;
    std::uint16_t internal_port = 25567;
    std::uint16_t external_port = 40001;
    std::uint32_t lifetime = 120;
    std::size_t extra_bytes = 0;

    // Lays out the 16-byte reply with the high byte of each number first: external port 40001
    // becomes 0x9c 0x41. The four bytes after the result are the router's clock, set here to a
    // fixed value.
    Datagram bytes() const {
        Datagram out{version, opcode, static_cast<std::uint8_t>(result >> 8), static_cast<std::uint8_t>(result), 0, 0, 0x12, 0x34,
                     static_cast<std::uint8_t>(internal_port >> 8), static_cast<std::uint8_t>(internal_port),
                     static_cast<std::uint8_t>(external_port >> 8), static_cast<std::uint8_t>(external_port),
                     static_cast<std::uint8_t>(lifetime >> 24), static_cast<std::uint8_t>(lifetime >> 16),
                     static_cast<std::uint8_t>(lifetime >> 8), static_cast<std::uint8_t>(lifetime)};
        // Zeros at the end change the length and nothing else; `extra_bytes` of 4 makes a 20-byte
        // reply whose first 16 bytes are still good.
        out.resize(out.size() + extra_bytes, 0);
        return out;
    }
};

// A router that answers the n-th request with the n-th entry (none: silence).
ScriptedUdpPeer::Script answers(std::vector<std::optional<NatPmpAnswer>> script) {
    // The closure owns the script, because the router calls it after this function has returned.
    // An index past the end is silence too, so an empty script never answers.
    return [script = std::move(script)](const Datagram&, std::size_t index) -> std::vector<Datagram> {
        if (index >= script.size() || !script[index]) return {};
        return {script[index]->bytes()};
    };
}

Result<std::uint16_t> exchange(const ScriptedUdpPeer& router, std::uint16_t suggested = 0, std::uint32_t lifetime = 120) {
    const boost::asio::ip::udp::endpoint at(boost::asio::ip::address_v4::loopback(), router.port());
    return test::run_on_runtime(natpmp_exchange(at, 25567, suggested, lifetime));
}

TEST(NatPmp, TheRequestCarriesPortsAndLifetimeInNetworkOrder) {
    ScriptedUdpPeer router(answers({NatPmpAnswer{}}));
    ASSERT_EQ(exchange(router, 40001, 120).value(), 40001);
    const auto sent = router.requests();
    ASSERT_EQ(sent.size(), 1u);
    // Version 0, opcode 2, two reserved bytes, then 25567 as 0x63df, 40001 as 0x9c41 and the
    // lifetime 120 in four bytes.
    EXPECT_EQ(sent[0], (Datagram{0, 2, 0, 0, 0x63, 0xdf, 0x9c, 0x41, 0, 0, 0, 120}));
}

struct AnswerCase {
    const char* name;
    std::vector<std::optional<NatPmpAnswer>> script;
    std::string expected;  // the port, or the error text
    std::size_t requests;  // checked for the failures; a busy machine may make a success retry
    // The lifetime asked for, not the one in the reply; 0 asks for the mapping to be removed.
    std::uint32_t lifetime = 120;
};

TEST(NatPmp, AcceptsOnlyAnExactAnswerWithinTwoAttempts) {
    const NatPmpAnswer good;
    // A bad reply is listed twice because the first one only leads to a second attempt; the row
    // with 20 bytes shows a good second reply still succeeding. The lifetimes 59 and 60 sit on
    // either side of the shortest one accepted. Port 0 is an error for a mapping but the expected
    // result of a removal.
    const std::vector<AnswerCase> cases = {
        {"granted", {good}, "40001", 1},
        {"not authorised twice", {NatPmpAnswer{.result = 2}, NatPmpAnswer{.result = 2}}, "Router did not accept NAT-PMP.", 2},
        {"lifetime 59 twice", {NatPmpAnswer{.lifetime = 59}, NatPmpAnswer{.lifetime = 59}}, "Router did not accept NAT-PMP.", 2},
        {"lifetime 60 is enough", {NatPmpAnswer{.lifetime = 60}}, "40001", 1},
        {"20 bytes, then a good answer", {NatPmpAnswer{.extra_bytes = 4}, good}, "40001", 2},
        {"another internal port", {NatPmpAnswer{.internal_port = 25568}, NatPmpAnswer{.internal_port = 25568}},
         "Router did not accept NAT-PMP.", 2},
        {"a UDP opcode", {NatPmpAnswer{.opcode = 129}, NatPmpAnswer{.opcode = 129}}, "Router did not accept NAT-PMP.", 2},
        {"a later version", {NatPmpAnswer{.version = 1}, NatPmpAnswer{.version = 1}}, "Router did not accept NAT-PMP.", 2},
        {"silence, then an answer", {std::nullopt, NatPmpAnswer{.external_port = 40002}}, "40002", 2},
        {"silence twice", {}, "Router did not accept NAT-PMP.", 2},
        {"a mapping on port 0 twice", {NatPmpAnswer{.external_port = 0}, NatPmpAnswer{.external_port = 0}},
         "Router did not accept NAT-PMP.", 2},
        {"a removal answered with lifetime 0 and port 0", {NatPmpAnswer{.external_port = 0, .lifetime = 0}}, "0", 1, 0},
    };
    for (const auto& c : cases) {
        // A new router for each case starts the request index at 0 again.
        ScriptedUdpPeer router(answers(c.script));
        const auto mapped = exchange(router, 0, c.lifetime);
        EXPECT_EQ(mapped ? std::to_string(*mapped) : mapped.error(), c.expected) << c.name;
        if (!mapped) {
            EXPECT_EQ(router.requests().size(), c.requests) << c.name;
        }
    }
}

TEST(NatPmp, RefusesGatewaysOutsideTheLocalRanges) {
    for (const char* gateway : {"100.64.0.1", "203.0.113.1", "127.0.0.1", "172.32.0.1", "0.0.0.0"}) {
        const auto mapped = test::run_on_runtime(natpmp_map_port(boost::asio::ip::make_address_v4(gateway), 25567, 0, 120));
        EXPECT_EQ(mapped.error(), "No supported local gateway.") << gateway;
    }
    for (const char* gateway : {"10.0.0.1", "172.16.0.1", "172.31.255.1", "192.168.1.1", "169.254.1.1"}) {
        EXPECT_TRUE(is_private_router_address(boost::asio::ip::make_address_v4(gateway))) << gateway;
    }
}

}  // namespace
}  // namespace ruvo::hosting::network
