// The network check where the maker's name server or service address is unset, as it is by
// default: the steps that need one fail at once with their own text, and the run goes on from
// there by its rules instead of waiting on an address nobody answers.

#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/connect.hpp>
#include <gtest/gtest.h>

#include "hosting/network/network_selection.hpp"
#include "hosting/network/reachability_probe.hpp"
#include "hosting/network_commands/network_commands.hpp"
#include "hosting/network_state.hpp"
#include "network_udp_peer.hpp"
#include "support/peers/game_peers.hpp"
#include "support/runtime_task.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/wait_until.hpp"

// A namespace of its own: the unity batches put this file beside the other network tests.
namespace ruvo::hosting::network::unset_services_test {
namespace {

namespace asio = boost::asio;
using asio::ip::address_v4;
using asio::ip::udp;

const std::string shared_host = "friends.play.ruvohost.example";

// An address service that is ready for direct connections and passes every outside check.
struct ReadyAddressService {
    std::mutex mutex;
    std::vector<std::string> operations;

    std::vector<std::string> seen() {
        std::lock_guard lock(mutex);
        return operations;
    }
};

asio::awaitable<Result<nlohmann::json>> ready_answer(ReadyAddressService* service, std::string operation) {
    {
        std::lock_guard lock(service->mutex);
        service->operations.push_back(operation);
    }
    if (operation == "capabilities") co_return nlohmann::json{{"direct_ready", true}, {"observed_public_ipv4", true}};
    co_return nlohmann::json::object();
}

// Short pauses between methods; the run's other times as they are.
const NetworkCheckTimes quick_times{.after_failed_clear = std::chrono::milliseconds(10), .before_next_method = std::chrono::milliseconds(10)};

class UnsetMakersServices : public ::testing::Test {
protected:
    // The real probe from this PC (no stand-in), with the name server as given.
    NetworkCheckServices services(Preference preference, std::optional<udp::endpoint> service_address,
                                  std::optional<udp::endpoint> name_server) {
        NetworkCheckServices out;
        out.address_service = [this](std::string operation, std::string) { return ready_answer(&service_, std::move(operation)); };
        out.load_preference = [preference]() -> Result<Preference> { return preference; };
        out.service_address = service_address;
        out.name_server = name_server;
        out.listener_port = listener_port_;
        out.loopback_local_address = true;
        out.upnp_discovery = {.search_to = {address_v4::loopback(), silent_router_.port()}, .loopback_routers = true};
        return out;
    }

    Result<void> run(NetworkCheckServices with) {
        auto [sender, receiver] = core::make_stop_signal();
        auto outcome = test::run_on_runtime(network_selection(state_, {shared_host, 25565, receiver}, std::move(with), quick_times));
        sender.send(true);
        return outcome;
    }

    std::vector<MethodResult> methods() {
        std::lock_guard lock(state_->mutex);
        return state_->methods;
    }

    ReadyAddressService service_;
    std::shared_ptr<NetworkState> state_ = std::make_shared<NetworkState>();
    std::uint16_t listener_port_ = test::free_loopback_port();
    testing::ScriptedUdpPeer silent_router_{[](const testing::Datagram&, std::size_t) {
        return std::vector<testing::Datagram>(9, testing::Datagram{'x'});
    }};
    const udp::endpoint loopback_service_{address_v4::loopback(), 25565};
};

TEST_F(UnsetMakersServices, EachStepThatNeedsOneFailsWithItsOwnText) {
    const std::string challenge(32, 'a');
    EXPECT_EQ(test::run_on_runtime(direct_dns_check(shared_host, std::nullopt)).error(), "DNS check unavailable.");
    EXPECT_EQ(test::run_on_runtime(dns_and_gateway_probe(shared_host, challenge, 25567, std::nullopt)).error(), "DNS check unavailable.");
    // The name is checked before any socket, set or unset.
    EXPECT_EQ(test::run_on_runtime(direct_dns_check("Friends.play.ruvohost.example", std::nullopt)).error(), "Invalid public hostname.");
    EXPECT_EQ(find_local_ipv4(std::nullopt, true).error(), "No local network.");
}

// Automatic: the outside check passes, the check from this PC cannot ask the name server, so the
// direct path is given up method by method and the run ends on the tunnel.
TEST_F(UnsetMakersServices, WithoutANameServerAutomaticGivesUpTheDirectPath) {
    const auto outcome = run(services({"auto", 30000}, loopback_service_, std::nullopt));
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().starts_with("Direct access worked from outside but could not be verified from this PC.")) << outcome.error();
    const auto found = methods();
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.back(), (MethodResult{"existing", true,
                                          "Verified from outside. The public address cannot be reached from this PC; use the local join "
                                          "address or Tunnel."}));
    EXPECT_EQ(service_.seen().back(), "direct_clear");
}

// A method the player chose stays, with the message for a check from this PC that failed.
TEST_F(UnsetMakersServices, WithoutANameServerAChosenMethodStaysWithItsWarning) {
    auto [sender, receiver] = core::make_stop_signal();
    auto running = test::start_on_runtime(
        network_selection(state_, {shared_host, 25565, receiver}, services({"existing", 30000}, loopback_service_, std::nullopt), quick_times));
    ASSERT_TRUE(test::wait_until([&] {
        std::lock_guard lock(state_->mutex);
        return state_->mode == "existing";
    }));
    {
        std::lock_guard lock(state_->mutex);
        EXPECT_EQ(state_->message, "Direct connection verified from outside. This PC could not reach the public address: use Join from this "
                                   "PC, or select Automatic/Tunnel.");
    }
    sender.send(true);
    EXPECT_TRUE(running.get());
}

// Without the service address there is no local interface to listen on: the run ends before the
// listener and before any outside check.
TEST_F(UnsetMakersServices, WithoutTheServiceAddressNoListenerOpens) {
    EXPECT_EQ(run(services({"auto", 30000}, std::nullopt, std::nullopt)).error(), "No local network.");
    EXPECT_EQ(service_.seen(), std::vector<std::string>{"capabilities"});
    asio::io_context io;
    asio::ip::tcp::socket client(io);
    boost::system::error_code error;
    client.connect({address_v4::loopback(), listener_port_}, error);
    EXPECT_TRUE(error) << "something listens on the direct port";
}

// The endpoints record names the two settings; unset there, unset in the run.
TEST(NetworkCheckSettings, ComeFromTheEndpointsRecordAndStayUnsetWhenItIsUnset) {
    {
        test::ScopedEndpoints unset([](core::http::Endpoints& e) { e.hosting_name_server = e.hosting_service_address = ""; });
        const auto services = network_check_services(nullptr);
        EXPECT_FALSE(services.name_server.has_value());
        EXPECT_FALSE(services.service_address.has_value());
    }
    test::ScopedEndpoints set([](core::http::Endpoints& e) {
        e.hosting_name_server = "203.0.113.53";
        e.hosting_service_address = "203.0.113.25";
    });
    const auto services = network_check_services(nullptr);
    EXPECT_EQ(services.name_server, udp::endpoint(asio::ip::make_address_v4("203.0.113.53"), 53));
    EXPECT_EQ(services.service_address, udp::endpoint(asio::ip::make_address_v4("203.0.113.25"), 25565));
}

}  // namespace
}  // namespace ruvo::hosting::network::unset_services_test
