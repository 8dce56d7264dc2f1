// The network check's runs inside the lab, through the real command services: the address
// service fake on the PC's loopback (its outside check done by the internet's prober), the
// name server on 203.0.113.53, and a real or hand-made router. Times are shrunk.

#include <atomic>

#include <gtest/gtest.h>

#include "core/runtime.hpp"
#include "direct_ready_lab.hpp"
#include "hand_router.hpp"
#include "hosting/network/natpmp.hpp"
#include "hosting/network_commands/network_commands.hpp"
#include "lab_environment.hpp"
#include "lab_peers.hpp"
#include "lab_router.hpp"
#include "support/peers/game_peers.hpp"
#include "support/peers/piped_child.hpp"
#include "support/wait_until.hpp"

namespace ruvo::netlab {
namespace {

namespace network = hosting::network;
using hosting::MethodResult;
using hosting::testing::host_1;
using std::chrono::milliseconds;
using Json = nlohmann::ordered_json;

// The 400 ms keep period lets a test see two renewals in about a second. before_next_method is
// also the lower bound that the first test measures between two methods.
const network::NetworkCheckTimes lab_times{.upnp_limit = milliseconds(8000),
                                           .after_failed_outside_check = milliseconds(50),
                                           .after_failed_clear = milliseconds(50),
                                           .before_next_method = milliseconds(300),
                                           .keep_period = milliseconds(400),
                                           .after_clearing = milliseconds(50)};

// These texts are compared word for word with what the run reports. The first two differ in
// whether this PC could reach its own public address, which depends on the router's hairpin NAT.
const std::string both_ways = "Verified from outside your network and from this PC.";
const std::string outside_only =
    "Verified from outside. The public address cannot be reached from this PC; use the local join address or Tunnel.";
const std::string outside_failed = "The external connection check failed. A firewall, router or CGNAT may block it.";
const std::string verified_text =
    "Direct connection verified from outside and from this PC. DNS uses a 30-second TTL; some caches may take longer to update. "
    "The tunnel is connected as a fallback.";
// Expected when a path that was already verified is lost during a renewal, not when a first check
// fails.
const std::string changed_text = "The direct connection changed. Using the tunnel; DNS caches may need 30 seconds.";

// The request builder gives a fixed array while the fake router records a Datagram; both need one
// type to be compared.
Datagram as_datagram(const std::array<std::uint8_t, 12>& bytes) { return {bytes.begin(), bytes.end()}; }

// A test starts a run with run_check(), waits for the state the run leaves in `network`, then
// looks at what the address service and the router were asked. The run works in the background, so
// its state is copied out under network->mutex, and a test polls these copies instead of holding
// the lock.
class NetworkCheckInLab : public DirectReadyLab {
protected:
    void SetUp() override {
        DirectReadyLab::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be checked before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        service.on("direct_clear", [this](const Json&) {
            note_time("direct_clear");
            return test::FakeAddressService::ok(Json::object());
        });
        // The service's outside check: a status ping of the public address from the internet.
        service.on("direct", [this](const Json& request) {
            // Noted before the prober is asked, so the time is that of the request and not of the
            // finished check.
            note_time("direct");
            // The "name" field holds JSON as text: {"port":25567,"challenge":"abc"} becomes the
            // prober command "check 25567 abc". Missing values turn into port 0 and an empty
            // challenge.
            const auto asked = Json::parse(request.value("name", "{}"));
            const auto verdict = ask_prober("check " + std::to_string(asked.value("port", 0)) + " " + asked.value("challenge", ""));
            // Any answer other than "ok" counts as unreachable, whatever the prober's reason was.
            return verdict == "ok" ? test::FakeAddressService::ok(Json::object()) : test::FakeAddressService::error("direct-unreachable");
        });
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after a skipped or failed SetUp, so there may be no lab
        // to stop anything in.
        if (the_lab() == nullptr) return;
        // Whatever a test left running ends here, before the router and the fakes it talks to go
        // away: the listener closes at the stop, the run ends after leading the name back.
        hosting::mark_network_offline(*network);
        // The result is not asserted here; tests that care about the listener check it themselves.
        test::wait_until([&] { return !direct_listener_open(); });
        EXPECT_TRUE(core::wait_for_runtime_idle(test::generous_deadline));
    }

    // Two ports are in play: the one in `preference` belongs to the public side, as the "existing"
    // method shows, while `server_port` is the local game server's.
    void run_check(network::Preference preference, std::uint16_t server_port = 25570) {
        // The preference is not among the arguments of the start call, so it has to be stored
        // before the run begins. A failed write leaves only this helper; the calling test still
        // goes on to its own wait.
        ASSERT_TRUE(network::write_network_preference(*app, preference));
        network::start_network_selection(network, host_1, server_port, network::network_check_services(app), lab_times);
    }
    // An empty stop_signal is read as "no run in progress". Tests poll this right after
    // run_check(), which relies on the signal being set by the time the start call returns.
    bool run_ended() {
        std::lock_guard lock(network->mutex);
        return !network->stop_signal.has_value();
    }
    std::string mode() {
        std::lock_guard lock(network->mutex);
        return network->mode;
    }
    std::string message() {
        std::lock_guard lock(network->mutex);
        return network->message;
    }
    std::vector<MethodResult> methods() {
        std::lock_guard lock(network->mutex);
        return network->methods;
    }
    // Keeps the order of arrival, so the first "direct" request belongs to the first method tried.
    std::vector<Json> requests_of(std::string_view op) const {
        std::vector<Json> out;
        for (const auto& request : service.requests()) {
            if (request.value("op", "") == op) out.push_back(request);
        }
        return out;
    }
    // One entry for each outside check asked for, repeats included: three announcements of one
    // port give three equal numbers. A request without a port shows up as 0.
    std::vector<int> direct_ports() const {
        std::vector<int> ports;
        for (const auto& request : requests_of("direct")) ports.push_back(Json::parse(request.value("name", "{}")).value("port", 0));
        return ports;
    }

    // Called from the service's handlers while a test may be reading the list, hence the lock. The
    // steady clock keeps the measured gaps free of wall clock changes.
    void note_time(const std::string& op) {
        std::lock_guard lock(times_mutex);
        request_times.emplace_back(op, std::chrono::steady_clock::now());
    }
    std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> times_seen() {
        std::lock_guard lock(times_mutex);
        return request_times;
    }

    // Guards request_times, which is appended to in the order the handlers ran.
    std::mutex times_mutex;
    std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> request_times;
};

// Without hairpin NAT the PC cannot reach its public address. UPnP and NAT-PMP therefore pass only
// the outside check, which is not enough for "auto": it gives each up, tries the next, and ends on
// the tunnel after "existing" fails too.
TEST_F(NetworkCheckInLab, AutomaticWithoutHairpinNatIsVerifiedOutsideOnlyAndKeepsTheTunnel) {
    Miniupnpd router(*the_lab());
    ASSERT_EQ(router.failure(), "");
    run_check({"auto", 25567});
    ASSERT_TRUE(test::wait_until([&] { return run_ended(); }));

    EXPECT_EQ(methods(), (std::vector<MethodResult>{{"upnp", true, outside_only}, {"natpmp", true, outside_only}, {"existing", false, outside_failed}}));
    EXPECT_EQ(mode(), "tunnel");
    EXPECT_EQ(message(),
              "Direct access worked from outside but could not be verified from this PC. Automatic uses the tunnel so your public address "
              "can work here too. DNS caches may need time to update.");
    const auto ports = direct_ports();
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_GE(ports[0], 49152);  // UPnP's random port
    EXPECT_EQ(ports[2], 25567);  // the preference's port, forwarded by nobody
    // Only the two methods that passed from outside are withdrawn; the failed "existing" check
    // adds no third clear.
    EXPECT_EQ(requests_of("direct_clear").size(), 2u);  // each method given up leads the name back
    // The next method waits its pause after the name was led back.
    const auto times = times_seen();
    // The five entries are direct, clear, direct, clear, direct. Entries 1 and 2 thus enclose the
    // pause between UPnP and NAT-PMP, which must last at least 300 ms.
    ASSERT_EQ(times.size(), 5u);
    EXPECT_EQ(times[1].first, "direct_clear");
    EXPECT_EQ(times[2].first, "direct");
    EXPECT_GE(times[2].second - times[1].second, lab_times.before_next_method);
    // One request means the mapping was given up before a renewal; NAT-PMP does not use
    // AddPortMapping and so does not count here.
    EXPECT_EQ(router.add_port_mapping_requests(), 1u);
    EXPECT_TRUE(upnp_port_forwards(*the_lab()).empty()) << "a mapping outlived the run";
    EXPECT_TRUE(test::wait_until([] { return !direct_listener_open(); }));
}

// Hairpin NAT lets the PC reach the public address, so the first method passes both checks and
// "auto" stops there. The run then stays alive to renew, which is why this waits for a mode and
// not for the end of the run.
TEST_F(NetworkCheckInLab, WithHairpinNatUpnpIsVerifiedBothWaysAndRenewedEachPeriod) {
    Miniupnpd router(*the_lab(), {.table = {.hairpin = true}});
    ASSERT_EQ(router.failure(), "");
    run_check({"auto", 25567});
    ASSERT_TRUE(test::wait_until([&] { return mode() == "upnp"; })) << message();
    EXPECT_EQ(message(), verified_text);
    EXPECT_EQ(methods(), (std::vector<MethodResult>{{"upnp", true, both_ways}}));

    // Each keep period asks the router again for the same port, then announces it again.
    ASSERT_TRUE(test::wait_until([&] { return router.add_port_mapping_requests() >= 3 && direct_ports().size() >= 3; }));
    const auto ports = direct_ports();
    EXPECT_TRUE(std::all_of(ports.begin(), ports.end(), [&](int port) { return port == ports[0]; }));
    // Renewing the same port must refresh the one forward, not add another beside it.
    EXPECT_EQ(upnp_port_forwards(*the_lab()).size(), 1u);
    // Renewals alone must not withdraw the name; the first clear may come only with the stop
    // below.
    EXPECT_TRUE(requests_of("direct_clear").empty());

    hosting::mark_network_offline(*network);
    ASSERT_TRUE(test::wait_until([&] { return !requests_of("direct_clear").empty() && upnp_port_forwards(*the_lab()).empty(); }));
    EXPECT_EQ(mode(), "offline");
}

TEST_F(NetworkCheckInLab, AutomaticFallsToNatPmpWhereNoRouterAnswersTheSearchAndKeepsItsPort) {
    // miniupnpd runs with UPnP switched off, so the search finds nobody while NAT-PMP requests
    // still get their answers.
    Miniupnpd router(*the_lab(), {.upnp = false, .table = {.hairpin = true}});
    ASSERT_EQ(router.failure(), "");
    run_check({"auto", 25567});
    ASSERT_TRUE(test::wait_until([&] { return mode() == "natpmp"; })) << message();
    EXPECT_EQ(message(), verified_text);
    EXPECT_EQ(methods(), (std::vector<MethodResult>{{"upnp", false, "No router accepted a temporary UPnP mapping."}, {"natpmp", true, both_ways}}));

    // Each renewal gets the same port from miniupnpd, so the path is announced again.
    ASSERT_TRUE(test::wait_until([&] { return direct_ports().size() >= 3; }));
    const auto ports = direct_ports();
    EXPECT_TRUE(std::all_of(ports.begin(), ports.end(), [&](int port) { return port == ports[0]; }));
    EXPECT_EQ(mode(), "natpmp");
    // The helper also lists forwards made through NAT-PMP, here the only one there can be.
    EXPECT_EQ(upnp_port_forwards(*the_lab()).size(), 1u);

    hosting::mark_network_offline(*network);
    ASSERT_TRUE(test::wait_until([&] { return !requests_of("direct_clear").empty() && upnp_port_forwards(*the_lab()).empty(); }));
}

// The first grant is verified and used; the renewal then comes back with a different port. The run
// must withdraw the name, remove the mapping and fall back to the tunnel instead of moving to the
// new port.
TEST_F(NetworkCheckInLab, NatPmpRenewalOnAnotherPortWithdrawsTheDirectPath) {
    // The hand-made peer only answers and forwards nothing, so the granted port 40001 has to be
    // opened in the table beforehand.
    ASSERT_TRUE(reset_router_table(*the_lab(), {.hairpin = true, .forwards = {40001}}).ok());
    // Grants 40001, then 40002 on the renewal; a removal gets its empty answer.
    RouterUdpPeer natpmp(*the_lab(), 5351, false, [](const Datagram& request, std::size_t index) {
        // Bytes 8 to 11 of a NAT-PMP mapping request are the lifetime; zero asks for removal.
        const bool removal = request.size() == 12 && request[8] == 0 && request[9] == 0 && request[10] == 0 && request[11] == 0;
        // `index` counts the requests: the first gets 40001, later ones 40002.
        const std::uint16_t port = removal ? 0 : index == 0 ? 40001 : 40002;
        const std::uint32_t lifetime = removal ? 0 : 120;
        // A 16-byte NAT-PMP answer: version 0, opcode 130 (the TCP request's 2 plus 128), result
        // 0, epoch 1, the internal port echoed from the request, the external port, the lifetime.
        // Numbers go high byte first, so 40001 is sent as 156, 65. A lifetime of 120 fits the last
        // byte.
        Datagram answer{0, 130, 0, 0, 0, 0, 0, 1, request[4], request[5], static_cast<std::uint8_t>(port >> 8), static_cast<std::uint8_t>(port),
                        0, 0, 0, static_cast<std::uint8_t>(lifetime)};
        return std::vector<UdpReply>{{answer}};
    });
    run_check({"natpmp", 25567});
    ASSERT_TRUE(test::wait_until([&] { return run_ended(); }));

    // The method keeps its success: it was verified before the port changed, and losing it later
    // does not rewrite the result.
    EXPECT_EQ(methods(), (std::vector<MethodResult>{{"natpmp", true, both_ways}}));
    EXPECT_EQ(mode(), "tunnel");
    EXPECT_EQ(message(), changed_text);
    EXPECT_EQ(direct_ports(), std::vector<int>{40001});  // the other port is never announced
    EXPECT_EQ(requests_of("direct_clear").size(), 1u);
    const auto sent = natpmp.requests();
    // Grant, renewal and removal. The last two both name 40001, the port the run had, and not the
    // 40002 it was offered.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1], as_datagram(network::build_natpmp_request(25567, 40001, 120)));  // the same port again
    EXPECT_EQ(sent[2], as_datagram(network::build_natpmp_request(25567, 40001, 0)));    // the removal
    // The listener's own thread closes it once the run has let it go.
    EXPECT_TRUE(test::wait_until([&] { return !direct_listener_open(); }));
}

TEST_F(NetworkCheckInLab, ExistingForwardIsCheckedOnItsPortWithoutARouterRequest) {
    // Plays the part of a forward the user has already set up by hand on public port 30000.
    ASSERT_TRUE(reset_router_table(*the_lab(), {.hairpin = true, .forwards = {30000}}).ok());
    // The two silent peers answer nothing and only record, so their empty lists at the end show
    // that no SSDP search or NAT-PMP request was sent.
    RouterUdpPeer ssdp(*the_lab(), 1900, true, [](const Datagram&, std::size_t) { return std::vector<UdpReply>{}; });
    RouterUdpPeer natpmp(*the_lab(), 5351, false, [](const Datagram&, std::size_t) { return std::vector<UdpReply>{}; });
    run_check({"existing", 30000});
    ASSERT_TRUE(test::wait_until([&] { return mode() == "existing"; })) << message();

    EXPECT_EQ(message(), verified_text);
    EXPECT_EQ(methods(), (std::vector<MethodResult>{{"existing", true, both_ways}}));
    const auto ports = direct_ports();  // later periods announce it again
    ASSERT_FALSE(ports.empty());
    EXPECT_TRUE(std::all_of(ports.begin(), ports.end(), [](int port) { return port == 30000; }));
    EXPECT_TRUE(direct_listener_open()) << "the listener keeps its own port 25567";
    EXPECT_TRUE(ssdp.requests().empty());
    EXPECT_TRUE(natpmp.requests().empty());
}

TEST_F(NetworkCheckInLab, TunnelAsksNobodyAndOpensNoPort) {
    ASSERT_TRUE(reset_router_table(*the_lab(), {.hairpin = true}).ok());
    RouterUdpPeer ssdp(*the_lab(), 1900, true, [](const Datagram&, std::size_t) { return std::vector<UdpReply>{}; });
    RouterUdpPeer natpmp(*the_lab(), 5351, false, [](const Datagram&, std::size_t) { return std::vector<UdpReply>{}; });
    run_check({"tunnel", 25567});
    ASSERT_TRUE(test::wait_until([&] { return run_ended(); }));

    EXPECT_EQ(message(), "Tunnel selected. Your address stays the same.");
    // Not even a connection is allowed: with nothing announced, there is nothing to clear either.
    EXPECT_EQ(service.connections(), 0);
    EXPECT_TRUE(ssdp.requests().empty());
    EXPECT_TRUE(natpmp.requests().empty());
    EXPECT_FALSE(direct_listener_open());
}

TEST_F(NetworkCheckInLab, StopDuringTheOutsideCheckLeadsTheNameBackAndRemovesTheMapping) {
    Miniupnpd router(*the_lab());
    ASSERT_EQ(router.failure(), "");
    // The name must be led back while the router still forwards: then the mapping may go.
    std::atomic<int> forwards_when_cleared{-1};
    // Replaces the fixture's handler to count the forwards at the moment of the clear. The
    // starting -1 means it was never called, 0 would mean the mapping went too early, and 1 is the
    // right order.
    service.on("direct_clear", [&](const Json&) {
        forwards_when_cleared = static_cast<int>(upnp_port_forwards(*the_lab()).size());
        return test::FakeAddressService::ok(Json::object());
    });
    // The outside check gets no answer until the release, so the stop is certain to arrive in the
    // middle of it.
    service.hold("direct");
    run_check({"upnp", 25567});
    ASSERT_TRUE(service.wait_until_held("direct"));
    ASSERT_EQ(upnp_port_forwards(*the_lab()).size(), 1u);

    hosting::mark_network_offline(*network);
    // Taken while "direct" is still held: cleaning up must not wait for the pending answer.
    const bool cleared = test::wait_until([&] { return !requests_of("direct_clear").empty() && upnp_port_forwards(*the_lab()).empty(); });
    // Released before the expectations, so a failure there does not leave the request hanging.
    service.release("direct");
    EXPECT_TRUE(cleared) << "direct_clear requests: " << requests_of("direct_clear").size()
                         << ", forwards: " << upnp_port_forwards(*the_lab()).size();
    EXPECT_EQ(forwards_when_cleared, 1);
    EXPECT_EQ(mode(), "offline");
    // A method interrupted by the stop leaves no result, neither success nor failure.
    EXPECT_TRUE(methods().empty());
}

// Returns what follows `word` on the first line that starts with it: "listening 41234" gives
// "41234". Without such a line the result is empty, so callers wait for the line first.
std::string after(const test::PipedChild& child, std::string_view word) {
    for (const auto& line : child.seen()) {
        if (line.starts_with(std::string(word) + " ")) return line.substr(word.size() + 1);
    }
    return {};
}

// The game server prints the handshake as hex, so the host has to be converted before it can be
// searched for: "ab" becomes "6162". The unsigned char keeps bytes above 0x7f at two digits.
std::string hex_of(std::string_view text) {
    std::string out;
    for (const unsigned char c : text) out += fmt::format("{:02x}", c);
    return out;
}

// With UPnP chosen by name, passing only the outside check is good enough and the mode becomes
// "upnp", where "auto" would have gone on to the tunnel. A player in the inet namespace then joins
// through the router's public address and the mapped port.
TEST_F(NetworkCheckInLab, UpnpAloneServesAPlayerFromTheInternetThoughThisPcCannotReachIt) {
    RUVO_NEED_GAME_PEERS();
    Miniupnpd router(*the_lab());
    ASSERT_EQ(router.failure(), "");
    test::PipedChild game_server({"/usr/bin/env", "RUVO_TEST_PEERS_DIR=" RUVO_NETLAB_PEERS_DIR, "node", RUVO_NETLAB_GAME_SERVER});
    ASSERT_TRUE(game_server.read_until("listening ", test::generous_deadline));
    // The game server picks its own port and prints it; the run needs that number to pass players
    // on.
    run_check({"upnp", 25567}, static_cast<std::uint16_t>(std::stoi(after(game_server, "listening"))));
    ASSERT_TRUE(test::wait_until([&] { return mode() == "upnp"; })) << message();
    EXPECT_EQ(message(),
              "Direct connection verified from outside. This PC could not reach the public address: use Join from this PC, or select "
              "Automatic/Tunnel.");
    EXPECT_EQ(methods(), (std::vector<MethodResult>{{"upnp", true, outside_only}}));

    // The public port is random, so it is taken from the first outside check.
    const auto port = std::to_string(direct_ports().at(0));
    auto player_argv = the_lab()->exec_in(
        Node::inet, {"env", "RUVO_TEST_PEERS_DIR=" RUVO_NETLAB_PEERS_DIR, "node", RUVO_NETLAB_PLAYER, router_wan_address, port, host_1});
    player_argv.insert(player_argv.begin(), "/usr/bin/env");  // PipedChild does not search PATH
    test::PipedChild player(player_argv);
    ASSERT_TRUE(player.read_until("joined", test::generous_deadline)) << fmt::format("{}", fmt::join(player.seen(), "\n"));
    EXPECT_EQ(player.wait(test::generous_deadline), 0);
    ASSERT_TRUE(game_server.read_until("login Steve", test::generous_deadline));
    // The local server sees the player's own handshake, naming the shared host.
    EXPECT_NE(after(game_server, "handshake").find(hex_of(host_1)), std::string::npos) << after(game_server, "handshake");
}

}  // namespace
}  // namespace ruvo::netlab
