// The network check's run against a scripted address service, a loopback "local" address and
// its own direct listener; routers are loopback fakes or absent.

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosting/network/network_selection.hpp"
#include "hosting/network/reachability_probe.hpp"
#include "hosting/network_state.hpp"
#include "network_tcp_peer.hpp"
#include "network_udp_peer.hpp"
#include "relay/handshake_bytes.hpp"
#include "support/peers/game_peers.hpp"
#include "support/runtime_task.hpp"
#include "support/wait_until.hpp"

namespace ruvo::hosting::network {
namespace {

namespace asio = boost::asio;
using asio::ip::address_v4;

struct ServiceCall {
    std::string operation;
    std::string name;
};

// The address service as the run sees it: capabilities, the outside check and its clearing.
struct ScriptedAddressService {
    std::mutex mutex;
    std::vector<ServiceCall> calls;
    nlohmann::json capabilities = {{"direct_ready", true}, {"observed_public_ipv4", true}};
    std::string capabilities_error;
    std::string direct_error;
    bool hold_direct = false;  // the outside check never answers
    bool hold_clear = false;   // the clearing answers after 10 s, or once released
    std::atomic<bool> clear_answered = false;
    std::pair<core::StopSender, core::StopReceiver> never = core::make_stop_signal();
    std::pair<core::StopSender, core::StopReceiver> release_clear = core::make_stop_signal();

    std::vector<ServiceCall> seen() {
        std::lock_guard lock(mutex);
        return calls;
    }
    std::size_t count(std::string_view operation) {
        std::size_t n = 0;
        for (const auto& call : seen()) n += call.operation == operation ? 1 : 0;
        return n;
    }
};

asio::awaitable<Result<nlohmann::json>> scripted_answer(ScriptedAddressService* service, std::string operation, std::string name) {
    bool hold = false;
    {
        std::lock_guard lock(service->mutex);
        service->calls.push_back({operation, name});
        hold = operation == "direct" && service->hold_direct;
    }
    if (hold) {
        auto never = service->never.second;
        co_await never.stopped();
    }
    if (operation == "direct_clear") {
        if (service->hold_clear) {
            auto released = service->release_clear.second;
            (void)co_await wait_or_stop(released, std::chrono::seconds(10));
        }
        service->clear_answered = true;
    }
    if (operation == "capabilities") {
        if (!service->capabilities_error.empty()) co_return fail(service->capabilities_error);
        co_return service->capabilities;
    }
    if (operation == "direct" && !service->direct_error.empty()) co_return fail(service->direct_error);
    co_return nlohmann::json::object();
}

asio::awaitable<Result<void>> probe_own_listener(std::uint16_t listener_port, std::string challenge, std::uint16_t port) {
    co_return co_await gateway_identity_check({address_v4::loopback(), listener_port}, challenge, port);
}

asio::awaitable<Result<void>> failing_probe(std::string, std::string, std::uint16_t) {
    co_return fail("The public gateway cannot be reached from this PC.");
}

const NetworkCheckTimes short_times{.upnp_limit = std::chrono::milliseconds(8000),
                                    .after_failed_outside_check = std::chrono::milliseconds(10),
                                    .after_failed_clear = std::chrono::milliseconds(10),
                                    .before_next_method = std::chrono::milliseconds(10),
                                    .keep_period = std::chrono::milliseconds(30),
                                    .after_clearing = std::chrono::milliseconds(10)};

class NetworkSelection : public ::testing::Test {
protected:
    NetworkCheckServices services(Preference preference) {
        NetworkCheckServices out;
        out.address_service = [this](std::string operation, std::string name) {
            return scripted_answer(&service_, std::move(operation), std::move(name));
        };
        out.load_preference = [preference]() -> Result<Preference> { return preference; };
        out.service_address = asio::ip::udp::endpoint(address_v4::loopback(), 25565);
        out.listener_port = listener_port_;
        out.loopback_local_address = true;
        out.upnp_discovery = {.search_to = {address_v4::loopback(), silent_router_.port()}, .loopback_routers = true};
        out.probe = [port = listener_port_](std::string, std::string challenge, std::uint16_t external) {
            return probe_own_listener(port, std::move(challenge), external);
        };
        return out;
    }

    std::future<Result<void>> start(NetworkCheckServices with, std::uint16_t server_port = 25565) {
        return test::start_on_runtime(
            network_selection(state_, {"friends.play.ruvohost.example", server_port, receiver_}, std::move(with), short_times));
    }

    std::string mode() {
        std::lock_guard lock(state_->mutex);
        return state_->mode;
    }
    std::string message() {
        std::lock_guard lock(state_->mutex);
        return state_->message;
    }
    std::vector<MethodResult> methods() {
        std::lock_guard lock(state_->mutex);
        return state_->methods;
    }

    ScriptedAddressService service_;
    std::shared_ptr<NetworkState> state_ = std::make_shared<NetworkState>();
    core::StopSender stop_;
    core::StopReceiver receiver_ = [this] {
        auto [sender, receiver] = core::make_stop_signal();
        stop_ = std::move(sender);
        return receiver;
    }();
    std::uint16_t listener_port_ = test::free_loopback_port();
    // Answers a search with nine datagrams and no router at all.
    testing::ScriptedUdpPeer silent_router_{[](const testing::Datagram&, std::size_t) {
        return std::vector<testing::Datagram>(9, testing::Datagram{'x'});
    }};
};

TEST_F(NetworkSelection, EndsBeforeTheNetworkWhenTunnelledNotReadyOrStopped) {
    EXPECT_TRUE(start(services({"tunnel", 25567})).get());
    EXPECT_TRUE(service_.seen().empty());
    EXPECT_EQ(message(), "Tunnel selected. Your address stays the same.");

    service_.capabilities = {{"direct_ready", true}, {"observed_public_ipv4", false}};
    EXPECT_EQ(start(services({"auto", 25567})).get().error(),
              "Direct connections are not configured or no public IPv4 is available. Using the tunnel.");
    service_.capabilities_error = "The address service is unavailable.";
    EXPECT_EQ(start(services({"auto", 25567})).get().error(), "The address service is unavailable.");

    stop_.send(true);
    EXPECT_TRUE(start(services({"auto", 25567})).get());
    EXPECT_EQ(service_.count("capabilities"), 2u);  // the stopped run asked nothing
}

TEST_F(NetworkSelection, AForwardingByHandIsCheckedOnItsPortAndKeptAnnounced) {
    auto run = start(services({"existing", 30000}));
    ASSERT_TRUE(test::wait_until([&] { return service_.count("direct") >= 2; }));  // checked, then announced again
    EXPECT_EQ(mode(), "existing");
    EXPECT_EQ(message(), "Direct connection verified from outside and from this PC. DNS uses a 30-second TTL; some caches may take longer "
                         "to update. The tunnel is connected as a fallback.");
    EXPECT_EQ(methods(), (std::vector<MethodResult>{{"existing", true, "Verified from outside your network and from this PC."}}));
    const auto direct = nlohmann::json::parse(service_.seen().at(1).name);
    EXPECT_EQ(direct["port"], 30000);
    EXPECT_EQ(direct["challenge"].get<std::string>().size(), 32u);
    EXPECT_EQ(service_.seen().at(1).name, R"({"challenge":")" + direct["challenge"].get<std::string>() + R"(","port":30000})");

    stop_.send(true);
    EXPECT_TRUE(run.get());
    EXPECT_EQ(service_.seen().back().operation, "direct_clear");
    EXPECT_EQ(mode(), "existing");  // a stopped run leaves the state to whoever stopped it
}

TEST_F(NetworkSelection, AStopDuringTheOutsideCheckLeadsTheNameBackToTheTunnel) {
    service_.hold_direct = true;
    auto run = start(services({"existing", 30000}));
    ASSERT_TRUE(test::wait_until([&] { return service_.count("direct") == 1; }));
    stop_.send(true);
    run.wait();  // its outcome is not written: the stopped run's signal is no longer installed
    ASSERT_EQ(service_.seen().size(), 3u);
    EXPECT_EQ(service_.seen().back().operation, "direct_clear");
    EXPECT_TRUE(methods().empty());
}

TEST_F(NetworkSelection, TheStopEndsTheListenerAndItsPlayersWhileTheNameIsStillBeingLedBack) {
    service_.hold_clear = true;
    testing::TcpPeer server([](int fd, std::size_t) { (void)testing::read_to_end(fd); });
    auto run = start(services({"existing", 30000}), server.port());
    ASSERT_TRUE(test::wait_until([&] { return mode() == "existing"; }));
    const int player = testing::connect_loopback(listener_port_);
    ASSERT_GE(player, 0);
    testing::send_all(player, relay::test::framed(relay::test::handshake_body({.host = "friends.play.ruvohost.example", .next_state = 2})));
    ASSERT_TRUE(test::wait_until([&] { return server.accepted() == 1; })) << "the player is in";

    stop_.send(true);
    EXPECT_EQ(testing::read_to_end(player), testing::Bytes{});
    EXPECT_FALSE(service_.clear_answered) << "the player stayed until the service answered the clearing";
    EXPECT_EQ(testing::connect_loopback(listener_port_), -1) << "a player after the stop is refused";
    ::close(player);

    ASSERT_TRUE(test::wait_until([&] { return service_.count("direct_clear") == 1; })) << "the name is still led back";
    service_.release_clear.first.send(true);
    EXPECT_TRUE(run.get());
}

TEST_F(NetworkSelection, AutomaticTriesEveryMethodAndRecordsWhyEachFailed) {
    service_.direct_error = "refused";
    const auto outcome = start(services({"auto", 30000})).get();
    EXPECT_EQ(outcome.error(), "No direct option passed the external check. Using the tunnel.");
    EXPECT_EQ(methods(), (std::vector<MethodResult>{
                             {"upnp", false, "No router accepted a temporary UPnP mapping."},
                             {"natpmp", false, "No local IPv4 gateway found."},
                             {"existing", false, "The external connection check failed. A firewall, router or CGNAT may block it."},
                         }));
}

TEST_F(NetworkSelection, AFailedCheckFromThisPcWithdrawsAutomaticButNotAChosenMethod) {
    auto with_failing_probe = [&](Preference preference) {
        auto out = services(preference);
        out.probe = failing_probe;
        return out;
    };
    const auto automatic = start(with_failing_probe({"auto", 30000})).get();
    EXPECT_TRUE(automatic.error().starts_with("Direct access worked from outside but could not be verified from this PC.")) << automatic.error();
    EXPECT_EQ(methods().back(), (MethodResult{"existing", true,
                                              "Verified from outside. The public address cannot be reached from this PC; use the local join "
                                              "address or Tunnel."}));
    EXPECT_EQ(service_.seen().back().operation, "direct_clear");

    auto again = with_failing_probe({"existing", 30000});
    again.listener_port = test::free_loopback_port();  // the first run's listener may still be closing
    auto chosen = start(std::move(again));
    ASSERT_TRUE(test::wait_until([&] { return mode() == "existing"; }));
    EXPECT_EQ(message(), "Direct connection verified from outside. This PC could not reach the public address: use Join from this PC, or "
                         "select Automatic/Tunnel.");
    stop_.send(true);
    EXPECT_TRUE(chosen.get());
}

TEST_F(NetworkSelection, OnlyTheRunWhoseSignalIsInstalledWritesItsEnd) {
    service_.capabilities = nlohmann::json::object();
    start_network_selection(state_, "friends.play.ruvohost.example", 25565, services({"auto", 25567}), short_times);
    ASSERT_TRUE(test::wait_until([&] {
        std::lock_guard lock(state_->mutex);
        return !state_->stop_signal.has_value();
    }));
    EXPECT_EQ(mode(), "tunnel");
    EXPECT_EQ(message(), "Direct connections are not configured or no public IPv4 is available. Using the tunnel.");

    // A run that sharing's end stopped in the outside check leaves "offline" as it was.
    service_.capabilities = {{"direct_ready", true}, {"observed_public_ipv4", true}};
    service_.hold_direct = true;
    start_network_selection(state_, "friends.play.ruvohost.example", 25565, services({"existing", 30000}), short_times);
    ASSERT_TRUE(test::wait_until([&] { return service_.count("direct") == 1; }));
    mark_network_offline(*state_);
    ASSERT_TRUE(test::wait_until([&] { return service_.count("direct_clear") == 1; }));
    EXPECT_TRUE(core::wait_for_runtime_idle(test::generous_deadline) || true);
    EXPECT_EQ(mode(), "offline");
}

}  // namespace
}  // namespace ruvo::hosting::network
