// The network check's three rows through the real dispatcher, on a launcher home with the local
// server's configuration, a signed-in account, the address service's fake (direct connections
// not ready) and a loopback relay for the save's restart of sharing.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "accounts/account_store.hpp"
#include "call_fixture.hpp"
#include "hosting/hosting_address_state.hpp"
#include "hosting/network_state.hpp"
#include "hosting/sharing/relay_agent.hpp"
#include "hosting/sharing/sharing_setup.hpp"
#include "server/config/server_config.hpp"
#include "support/fake_address_service.hpp"
#include "support/fake_minecraft_services.hpp"
#include "support/fake_relay.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

namespace ruvo::commands::testing {
namespace {

namespace fs = std::filesystem;

const std::string shared_host = "friends.play.ruvohost.example";
const std::string relay_token(64, 'a');
// Compared in full with the message that a check leaves in the network state when the service
// reports `direct_ready` as false.
const std::string not_ready_text = "Direct connections need the one-time RUVO DNS setup. Tunnel sharing remains available.";

// A loopback port whose backlog takes the relay agent's probe of the local server.
class ListeningPort {
public:
    // The port in the zeroed address stays 0, so the kernel picks a free one and parallel runs do
    // not collide. Nothing here calls `accept`: the kernel completes incoming connections itself
    // and keeps them in the backlog, which is enough for a probe that only connects.
    ListeningPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 16);
        // `getsockname` reads this as the size of the buffer and overwrites it with the size of
        // the address.
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        // The port is stored in network byte order and is converted once here, so `port()` returns
        // a number that fits the configuration.
        port_ = ntohs(address.sin_port);
    }
    ~ListeningPort() { ::close(fd_); }
    // Two copies would close the same descriptor, and the second close could hit an unrelated one
    // that has since been given that number.
    ListeningPort(const ListeningPort&) = delete;
    ListeningPort& operator=(const ListeningPort&) = delete;
    std::uint16_t port() const { return port_; }

private:
    int fd_;
    std::uint16_t port_ = 0;
};

class NetworkRows : public CallFixture {
protected:
    // Replaces the app and window of the base fixture with ones rooted in the temporary home. The
    // members are built before this body runs, so the fakes and their endpoints are already in
    // place when the account and the configuration are written.
    NetworkRows() {
        app = std::make_shared<test::RecordingAppHandle>(home.path());
        window = app->open_window("main");
        // Keeps the same object that is registered with the application below, so a test can seed
        // the state and then see what a command did to it.
        network = states->get<hosting::NetworkState>();
        // The save's bodies find the server and sharing through the application's states.
        app->states().manage(server);
        app->states().manage(hosting);
        app->states().manage(network);
        app->states().manage(states->get<hosting::HostingAddressState>());
        hosting::set_relay_agent(nullptr);
        write_config();
        const auto& account = services.account();
        EXPECT_TRUE(accounts::save_account_store(
            app.get(), {{{account.profile_id, account.profile_name, account.microsoft_refresh_token,
                          account.minecraft_access_token, "", 4102444800, {}}},
                        account.profile_id}));
        // The starting answer for each test in this fixture. A test that needs direct connections
        // registers another handler under the same name.
        addresses.on("capabilities", [](const Json&) {
            return test::FakeAddressService::ok({{"direct_ready", false}, {"observed_public_ipv4", true}});
        });
    }
    // Sharing has to end in the destructor's body, since the members are destroyed after it and a
    // running agent would otherwise lose its relay, endpoints and home while using them.
    ~NetworkRows() override { hosting::stop_public_sharing(*hosting); }

    fs::path server_dir() const { return home / "servers" / "local"; }
    fs::path preference_file() const { return server_dir() / "ruvo-network.json"; }

    // A function of its own because GoogleTest's `ASSERT_` macros return from the function they
    // stand in and cannot be used in a constructor. A failure here ends only this helper, and the
    // constructor carries on.
    void write_config() {
        server::ServerConfig config;
        config.id = "local";
        config.name = "Friends";
        config.version = "1.20.1";
        config.memory_mb = 1024;
        config.java_major = 17;
        config.jar_sha1 = std::string(40, '0');
        // The listening socket stands in for the game server, so a probe of the configured port
        // finds something that accepts connections.
        config.port = local.port();
        ASSERT_TRUE(server::write_server_config(server_dir(), config));
    }
    // Writes the sharing setup that `local_hosting_start` needs. The token and host are the ones
    // the fake relay was built with, so the registration fits it. The parent folder is created
    // first because the home starts without one.
    void store_setup() {
        auto profile = hosting::protect_sharing_credential("local", services.account().profile_id, std::string(64, 'c'),
                                                           relay_token, hosting::configured_relay_endpoint(), shared_host);
        ASSERT_TRUE(profile) << profile.error();
        profile->version = 1;
        profile->owner_uuid.reset();
        profile->remote_id.reset();
        const auto file = home / "hosting" / "local.json";
        fs::create_directories(file.parent_path());
        ASSERT_TRUE(hosting::write_sharing_setup(file, *profile));
    }
    // Returns a copy made under the lock, as tasks on other threads write the message while the
    // tests poll it.
    std::string network_message() {
        std::lock_guard lock(network->mutex);
        return network->message;
    }
    // Splices the text in unquoted, so `preference` must itself be valid JSON. An argument of
    // {"mode":"auto"} is sent as {"preference":{"mode":"auto"}}.
    Answer save(const std::string& preference) { return run("local_hosting_network_save", R"({"preference":)" + preference + "}"); }

    // The order of the members matters. `home` comes before the setting that uses its path, and
    // the services before the address fake and the endpoints that refer to them. Destruction runs
    // the other way, so the endpoints are put back before the fakes go away.
    test::TempDir home;
    test::ScopedEnvSet environment{{"RUVO_LOCAL_HOSTING_URL", nullptr},
                                   {"RUVO_LOCAL_HOSTING_HOST", nullptr},
                                   {"RUVO_LOCAL_HOSTING_TOKEN", nullptr},
                                   {"RUVO_LOCAL_HOSTING_PORT", nullptr}};
    // Keeps per-user configuration inside the temporary home, away from the real folder of whoever
    // runs the tests.
    test::ScopedEnv user_key{"XDG_CONFIG_HOME", (home / "config").c_str()};
    ListeningPort local;
    test::FakeMinecraftServices services;
    test::FakeAddressService addresses{services, services.account().profile_id};
    test::FakeRelay relay{{.host = shared_host, .token = relay_token}};
    test::ScopedEndpoints on_fakes{[this](core::http::Endpoints& e) {
        services.apply_to(e);
        addresses.apply_to(e);
        // Cuts the trailing "/tunnel", seven characters, off the relay's URL, because the endpoint
        // setting holds only the base.
        e.relay = relay.url().substr(0, relay.url().size() - std::string("/tunnel").size());
    }};
    std::shared_ptr<hosting::NetworkState> network;
};

// Reading the status without a stored preference yields the defaults and must not create the file
// as a side effect.
TEST_F(NetworkRows, WithoutAFileTheStatusShowsTheDefaultPreferenceBesideTheStartingState) {
    const auto status = run("local_hosting_network_status");
    ASSERT_TRUE(status.ok) << status.value;
    EXPECT_EQ(status.json(), R"({"preference":{"mode":"auto","port":25567},"active":"tunnel","direct_ready":false,)"
                             R"("message":"Checking direct connection availability…","methods":[]})");
    EXPECT_FALSE(fs::exists(preference_file()));

    // The key `port` appears twice, which the reader must refuse instead of choosing one of the
    // values. The stream is a temporary, so the file is flushed and closed at the end of the
    // statement, before the command reads it.
    std::ofstream(preference_file()) << R"({"mode":"auto","port":25567,"port":25568})";
    const auto refused = run("local_hosting_network_status");
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.value.starts_with("Could not read server data: ")) << refused.value;
}

// Goes from refusals to accepted saves in one run. The file does not exist at the start, so a
// single check after all the refusals shows that none of them wrote it.
TEST_F(NetworkRows, ARefusedSaveWritesNothing) {
    struct RefusedSave {
        const char* name;
        std::string preference;
        std::string error;
    };
    // The first two preferences are well formed and fail only because direct connections are not
    // ready; the same upnp one is accepted further down. The last two are refused for their own
    // port or mode.
    const std::vector<RefusedSave> cases = {
        {"upnp while not ready", R"({"mode":"upnp","port":25567})",
         "Direct connections are unavailable until DNS and public IPv4 are ready."},
        {"existing while not ready", R"({"mode":"existing","port":30000})",
         "Direct connections are unavailable until DNS and public IPv4 are ready."},
        {"a port below 1024", R"({"mode":"tunnel","port":80})", "Invalid connection preference."},
        {"an unknown mode", R"({"mode":"relay","port":25567})", "Invalid connection preference."},
    };
    for (const auto& c : cases) {
        const auto answer = save(c.preference);
        EXPECT_FALSE(answer.ok) << c.name;
        EXPECT_EQ(answer.value, c.error) << c.name;
    }
    // An unknown field fails while the argument is being read, before the preference is judged, so
    // the error has the form of an argument error.
    const auto extra = save(R"({"mode":"auto","port":25567,"note":1})");
    EXPECT_FALSE(extra.ok);
    EXPECT_TRUE(extra.value.starts_with("invalid args `preference` for command `local_hosting_network_save`")) << extra.value;
    EXPECT_FALSE(fs::exists(preference_file()));

    // A ready service allows the direct modes.
    ASSERT_EQ(run("local_hosting_network_check").json(), "null");
    EXPECT_EQ(network_message(), not_ready_text);
    // Changing the service's reply does not alter the stored state by itself. The next check has
    // to fetch it before the direct modes are accepted.
    addresses.on("capabilities", [](const Json&) {
        return test::FakeAddressService::ok({{"direct_ready", true}, {"observed_public_ipv4", true}});
    });
    ASSERT_EQ(run("local_hosting_network_check").json(), "null");
    ASSERT_EQ(save(R"({"mode":"upnp","port":25567})").json(), "null");
    // Compares the exact bytes: two spaces of indentation and no newline at the end.
    EXPECT_EQ(test::TempDir::read(preference_file()), "{\n  \"mode\": \"upnp\",\n  \"port\": 25567\n}");
    // A key left out takes its default.
    ASSERT_EQ(save(R"({"mode":"existing"})").json(), "null");
    EXPECT_EQ(test::TempDir::read(preference_file()), "{\n  \"mode\": \"existing\",\n  \"port\": 25567\n}");
}

// An absent `resetFailures`, a null and a true all clear the methods; only an explicit false keeps
// them. The message is renewed in each of the four cases.
TEST_F(NetworkRows, TheCheckClearsTheMethodsUnlessAskedToKeepThem) {
    const std::vector<hosting::MethodResult> tried = {{"upnp", false, "No UPnP router answered."}};
    struct CheckCall {
        const char* arguments;
        bool kept;
    };
    for (const CheckCall c : {CheckCall{"{}", false}, CheckCall{R"({"resetFailures":null})", false},
                              CheckCall{R"({"resetFailures":true})", false}, CheckCall{R"({"resetFailures":false})", true}}) {
        {
            // The inner block gives the lock back before the command runs, since the command
            // updates this same state from its own side. The text "before" makes a message that
            // was not rewritten stand out.
            std::lock_guard lock(network->mutex);
            network->methods = tried;
            network->message = "before";
        }
        const auto answer = run("local_hosting_network_check", c.arguments);
        ASSERT_EQ(answer.json(), "null") << c.arguments << ": " << answer.value;
        std::lock_guard lock(network->mutex);
        EXPECT_EQ(network->methods.empty(), !c.kept) << c.arguments;
        EXPECT_EQ(network->message, not_ready_text) << c.arguments;
        EXPECT_FALSE(network->direct_ready);
    }
    // Relies on the last case of the loop being the one that keeps the methods; with another order
    // the list would be empty here.
    const auto status = parse(run("local_hosting_network_status").value);
    EXPECT_EQ(status["methods"].dump(), R"([{"id":"upnp","available":false,"reason":"No UPnP router answered."}])");

    // The service's refusal is the command's error; the state stays as it was.
    addresses.push("capabilities", test::FakeAddressService::error("rate-limited"));
    // This call does not ask to keep the methods, and a successful check would have cleared them.
    // That they survive shows that the clearing depends on the service's answer.
    const auto refused = run("local_hosting_network_check");
    EXPECT_FALSE(refused.ok);
    std::lock_guard lock(network->mutex);
    EXPECT_EQ(network->methods, tried);
}

// Follows one sharing session across a save: register, fall back to the tunnel, save, register
// again with the new preference. The steps run in the background, so each is awaited by polling.
TEST_F(NetworkRows, ASaveWhileSharingStopsItAndRegistersAgainHalfASecondLater) {
    // Only the phase is set; no server process is started. The guard returned by `lock()` is
    // released at the end of the statement.
    server->data->lock()->phase = "running";
    store_setup();
    const auto started = run("local_hosting_start");
    ASSERT_TRUE(started.ok) << started.value;
    ASSERT_TRUE(relay.wait_registered());
    // The first run asks the service, which is not ready: the tunnel alone.
    ASSERT_TRUE(test::wait_until([&] {
        return network_message() == "Direct connections are not configured or no public IPv4 is available. Using the tunnel.";
    })) << network_message();

    // Taken before the save, so the measured time covers the whole pause. Slow polling can only
    // lengthen it, which means that a busy machine cannot make the lower bound of 500 ms fail.
    const auto saved_at = std::chrono::steady_clock::now();
    ASSERT_EQ(save(R"({"mode":"tunnel","port":25567})").json(), "null");
    // The first entry belongs to the original start and the second to the registration after the
    // save.
    ASSERT_TRUE(test::wait_until([&] { return relay.first_texts().size() == 2; }));
    const auto registered_after = std::chrono::steady_clock::now() - saved_at;
    EXPECT_GE(registered_after, std::chrono::milliseconds(500));
    EXPECT_EQ(relay.first_texts().back(), relay.register_text());
    ASSERT_TRUE(test::wait_until([&] { return parse(run("local_hosting_status").value)["phase"] == "online"; }));
    // The new run read the saved preference.
    ASSERT_TRUE(test::wait_until([&] { return network_message() == "Tunnel selected. Your address stays the same."; }))
        << network_message();
}

}  // namespace
}  // namespace ruvo::commands::testing
