// The sharing session on the relay's own agent against the loopback relay: the provisioned host
// and token registered, "online", and the relay's drop ending in "error".

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "hosting/sharing/relay_agent.hpp"
#include "hosting/sharing/sharing_session.hpp"
#include "sharing_fixture.hpp"
#include "support/fake_relay.hpp"
#include "support/wait_until.hpp"

namespace ruvo::hosting::testing {
namespace {

// A loopback port that takes connections into its backlog: enough for the agent's probe of the
// local server.
class ListeningPort {
public:
    ListeningPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 16);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~ListeningPort() { ::close(fd_); }
    ListeningPort(const ListeningPort&) = delete;
    ListeningPort& operator=(const ListeningPort&) = delete;
    std::uint16_t port() const { return port_; }

private:
    int fd_;
    std::uint16_t port_ = 0;
};

class SharingOnTheRelay : public SharingFixture {
public:
    SharingOnTheRelay() {
        set_relay_agent(nullptr);
        write_config(local.port());
    }
    ~SharingOnTheRelay() override { stop_public_sharing(*hosting); }

    std::string phase() { return local_hosting_status(*app, *hosting).phase; }

    ListeningPort local;
    test::FakeRelay relay{{.host = host_1, .token = token_1}};
    test::ScopedEndpoints relay_base{[this](core::http::Endpoints& e) {
        e.relay = relay.url().substr(0, relay.url().size() - std::string("/tunnel").size());
    }};
};

TEST_F(SharingOnTheRelay, TheSessionRegistersGoesOnlineAndReportsTheRelaysDrop) {
    set_running();
    store_setup(managed_setup(host_1, token_1));
    auto started = local_hosting_start(app, *hosting, *server);
    ASSERT_TRUE(started) << started.error();
    ASSERT_TRUE(relay.wait_registered());
    EXPECT_EQ(relay.first_texts().front(), relay.register_text());
    ASSERT_TRUE(test::wait_until([&] { return phase() == "online"; }));

    relay.close_control();
    ASSERT_TRUE(test::wait_until([&] { return phase() == "error"; }));
    EXPECT_EQ(local_hosting_status(*app, *hosting).message,
              "The sharing connection failed or disconnected. Check your local server and relay setup.");
    std::lock_guard lock(network->mutex);
    EXPECT_EQ(network->mode, "offline");
}

TEST_F(SharingOnTheRelay, ARelayThatRefusesTheRegistrationEndsInError) {
    test::FakeRelay refusing{{.host = host_1, .token = token_2}};
    test::ScopedEndpoints elsewhere([&](core::http::Endpoints& e) {
        e.relay = refusing.url().substr(0, refusing.url().size() - std::string("/tunnel").size());
    });
    set_running();
    store_setup(manual_setup(host_1, token_1));
    ASSERT_TRUE(local_hosting_start(app, *hosting, *server));
    ASSERT_TRUE(test::wait_until([&] { return phase() == "error"; }));
    EXPECT_FALSE(refusing.wait_registered(std::chrono::milliseconds(0)));
}

}  // namespace
}  // namespace ruvo::hosting::testing
