// The guest proxy: its port from the environment, binding around taken ports, and game clients
// one at a time; plain loopback sockets play the game client.

#include "relay/guest_proxy_tcp.hpp"

#include <cstdlib>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "relay/guest_proxy_port.hpp"
#include "relay/proxy_fixture.hpp"
#include "support/peers/game_peers.hpp"

namespace ruvo::relay::guest_proxy_tests {
namespace {

using proxy_test::OutputTap;
using proxy_test::payloads_of;
using proxy_test::reason;
using proxy_test::Socket;

TEST(GuestProxyPort, TakesAPlainOrPlusSignedPortAndFallsBackOnAnythingElse) {
    // One leading plus is accepted. Spaces, a minus, a second plus, trailing letters, 0, an empty
    // value and numbers above 65535 lead to 25565.
    const std::vector<std::pair<std::optional<std::string>, std::uint16_t>> cases = {
        {std::nullopt, 25565}, {"25570", 25570}, {"+25570", 25570}, {"65535", 65535}, {"1", 1},
        {" 25570", 25565},     {"25570 ", 25565}, {"-1", 25565},     {"70000", 25565}, {"", 25565},
        {"+", 25565},          {"++1", 25565},    {"0", 25565},      {"25570x", 25565},
    };
    for (const auto& [value, port] : cases) {
        // A new tap on stderr for each case, so that the text compared below belongs to this case
        // alone.
        OutputTap errors(2);
        EXPECT_EQ(guest_proxy_port_from(value), port) << value.value_or("(unset)");
        // An unset variable takes the default silently, while a refused value is reported. This
        // works because no row has 25565 as a valid value; such a row would wrongly be expected to
        // print the line.
        const bool fallback = value && port == 25565;
        const auto line = fmt::format("[Guest TCP Proxy] Ungültiger RUVO_GUEST_PORT=\"{}\". Fallback auf 25565\n",
                                      value.value_or(""));
        EXPECT_EQ(errors.text(), fallback ? line : "") << value.value_or("(unset)");
    }
}

TEST(GuestProxyPort, TheLauncherVariableWinsOverTheOlderOneEvenWhenInvalid) {
    ::unsetenv("RUVO_GUEST_PORT");
    ::setenv("VOSMAREL_GUEST_PORT", "25570", 1);
    EXPECT_EQ(guest_proxy_port(), 25570);
    ::setenv("RUVO_GUEST_PORT", "nope", 1);
    // An invalid value does not pass the question on to the older variable: the result is the
    // default 25565 and not 25570.
    EXPECT_EQ(guest_proxy_port(), 25565);
    ::setenv("RUVO_GUEST_PORT", "+25580", 1);
    EXPECT_EQ(guest_proxy_port(), 25580);
    // A value that is no text counts as unset.
    ::setenv("RUVO_GUEST_PORT", "\xff", 1);
    EXPECT_EQ(guest_proxy_port(), 25570);
    ::unsetenv("RUVO_GUEST_PORT");
    ::unsetenv("VOSMAREL_GUEST_PORT");
}

// Starts each test with a port range of its own and with an app handle that plays the tunnel's
// side: it records the events the proxy emits and delivers events to it.
class GuestProxy : public ::testing::Test {
protected:
    // The limit of 65000 keeps base + 10 below the highest port, 65535.
    void SetUp() override {
        // A base with ten free ports above it, so the test never meets the player's 25565.
        base_ = ruvo::test::free_loopback_port();
        while (base_ > 65000) base_ = ruvo::test::free_loopback_port();
        ::setenv("RUVO_GUEST_PORT", std::to_string(base_).c_str(), 1);
    }
    // Runs after a failed assertion as well, so no proxy is left over for the next test. The
    // result is dropped, since a test may already have stopped the proxy or never got it started.
    void TearDown() override {
        (void)stop_guest_tcp_proxy(app_);
        ::unsetenv("RUVO_GUEST_PORT");
    }
    std::size_t closed_clients() const { return payloads_of(*app_, "guest-proxy-client-closed").size(); }

    std::uint16_t base_ = 0;
    std::shared_ptr<ruvo::test::RecordingAppHandle> app_ = std::make_shared<ruvo::test::RecordingAppHandle>();
};

TEST_F(GuestProxy, ServesClientAfterClientOnOnePort) {
    OutputTap out(1);
    ASSERT_TRUE(start_guest_tcp_proxy(app_));
    // The refusal must leave the first proxy running; the rest of the test goes on using it.
    EXPECT_EQ(start_guest_tcp_proxy(app_).error(), "Guest TCP proxy is already running");
    EXPECT_EQ(guest_proxy_bound_port.load(), base_);
    EXPECT_TRUE(out.has(fmt::format("[Guest TCP Proxy] Bound listener on 127.0.0.1:{}\n", base_)));
    EXPECT_TRUE(out.has(fmt::format(
        "[Guest TCP Proxy] Listening on 127.0.0.1:{}. Join via Multiplayer → Direct Connection (gen=1)\n", base_)));

    const auto first = Socket::connect_to(base_);
    ASSERT_GE(first.fd(), 0);
    first.send_all("hello host");
    // The bytes cross the proxy while the test goes on, so it polls until the recorded events add
    // up to the whole text.
    ASSERT_TRUE(ruvo::test::wait_until([&] { return proxy_test::bytes_of(*app_, "guest-bytes-to-tunnel") == "hello host"; }));
    app_->deliver("tunnel-bytes-to-guest", write_tunnel_bytes_payload("hello guest"));
    EXPECT_EQ(first.read_exactly(11), "hello guest");

    // A second client waits in the backlog while the first plays.
    const auto second = Socket::connect_to(base_);
    ASSERT_GE(second.fd(), 0);
    second.send_all("second");
    ::shutdown(first.fd(), SHUT_WR);
    // Only the sending half of the first client was shut. The proxy sees the end of its input,
    // while the client can still read and so observe how its own connection ends.
    ASSERT_TRUE(ruvo::test::wait_until([&] { return closed_clients() == 1; }));
    EXPECT_EQ(payloads_of(*app_, "guest-proxy-client-closed"), std::vector<std::string>{reason("client_eof")});
    bool ended = false;
    // Nothing may follow the "hello guest" that was read before.
    EXPECT_EQ(first.read_to_end(ended), "");
    EXPECT_TRUE(ended);
    ASSERT_TRUE(out.comes_to(fmt::format("[Guest TCP Proxy] Ready for next Minecraft join on port {}\n", base_)));

    // The recorder keeps the bytes of both clients, so the second one's text appears right behind
    // the first one's.
    ASSERT_TRUE(ruvo::test::wait_until(
        [&] { return proxy_test::bytes_of(*app_, "guest-bytes-to-tunnel") == "hello hostsecond"; }));
    app_->deliver("tunnel-bytes-to-guest", write_tunnel_bytes_payload("to second"));
    EXPECT_EQ(second.read_exactly(9), "to second");
    // A change of clients is not a stop of the proxy.
    EXPECT_TRUE(payloads_of(*app_, "guest-proxy-stopped").empty());
}

TEST_F(GuestProxy, AStopEndsTheClientFreesThePortAndKeepsTheJoinPort) {
    // Occupies the port the proxy will try first, which forces it to move up.
    const auto held = Socket::listen_on(base_);
    ASSERT_GE(held.fd(), 0);
    OutputTap errors(2);
    ASSERT_TRUE(start_guest_tcp_proxy(app_));
    // The next port up, or a later one where another program's connection holds it meanwhile.
    const auto bound = guest_proxy_bound_port.load();
    EXPECT_GT(bound, base_);
    EXPECT_LE(bound, base_ + 10);
    EXPECT_TRUE(errors.has(fmt::format("[Guest TCP Proxy] Bind failed on 127.0.0.1:{}: ", base_)));

    const auto client = Socket::connect_to(bound);
    client.send_all("x");
    // Once this byte has come through, the client is being served, so the stop meets a live
    // connection and not one still waiting to be accepted.
    ASSERT_TRUE(ruvo::test::wait_until([&] { return !payloads_of(*app_, "guest-bytes-to-tunnel").empty(); }));
    ASSERT_TRUE(stop_guest_tcp_proxy(app_));
    bool ended = false;
    (void)client.read_to_end(ended);
    EXPECT_TRUE(ended);
    EXPECT_EQ(payloads_of(*app_, "guest-proxy-stopped"), std::vector<std::string>{reason("stopped")});
    // The loop's own end is stale: no second stopped event, and the port comes free.
    ASSERT_TRUE(ruvo::test::wait_until([&] { return Socket::listen_on(bound).fd() >= 0; }));
    EXPECT_EQ(payloads_of(*app_, "guest-proxy-stopped").size(), 1u);
    // The number outlives the stop, although the port itself is free again.
    EXPECT_EQ(guest_proxy_bound_port.load(), bound);
    // The listener went with the client: an event now reaches nobody.
    app_->deliver("tunnel-bytes-to-guest", write_tunnel_bytes_payload("late"));
    EXPECT_FALSE(errors.has("write channel closed"));
}

TEST_F(GuestProxy, WithAllElevenPortsTakenTheStartFailsNamingTheLast) {
    // Another program may hold a port above the base: then another base.
    std::vector<Socket> held;
    // Tries up to 50 bases until all eleven ports, from the base to base + 10, are held by the
    // test.
    for (int attempt = 0; attempt < 50 && held.size() < 11; ++attempt) {
        held.clear();
        for (int i = 0; i <= 10; ++i) {
            held.push_back(Socket::listen_on(static_cast<std::uint16_t>(base_ + i)));
            // The failed socket stays last in the list, which is how the check after the loop
            // tells a broken range from a complete one.
            if (held.back().fd() < 0) break;
        }
        if (held.back().fd() >= 0) break;
        // Gives back the ports gathered so far before another base is chosen.
        held.clear();
        do base_ = ruvo::test::free_loopback_port();
        while (base_ > 65000);
        ::setenv("RUVO_GUEST_PORT", std::to_string(base_).c_str(), 1);
    }
    // If every attempt failed, the list is empty and the test ends here.
    ASSERT_EQ(held.size(), 11u);
    // Remembered because a failed start must not overwrite the last bound port.
    const auto before = guest_proxy_bound_port.load();
    const auto result = start_guest_tcp_proxy(app_);
    ASSERT_FALSE(result);
    // The error names the last port tried: with a base of 40000 that is 40010.
    EXPECT_TRUE(result.error().starts_with(
        fmt::format("Failed to bind guest TCP proxy. Last error: 127.0.0.1:{}: ", base_ + 10)))
        << result.error();
    EXPECT_FALSE(guest_proxy_control().running());
    EXPECT_EQ(guest_proxy_bound_port.load(), before);
}

}  // namespace
}  // namespace ruvo::relay::guest_proxy_tests
