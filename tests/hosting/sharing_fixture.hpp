#pragma once
// A launcher data folder with the local server's configuration, a signed-in account and the
// managed states of sharing, for the hosting tests. The per-user key of data protection lives
// in the test's own config folder, so a second folder stands for another Windows account.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "accounts/account_store.hpp"
#include "core/runtime.hpp"
#include "hosting/hosting_address_state.hpp"
#include "hosting/local_hosting_state.hpp"
#include "hosting/network_state.hpp"
#include "hosting/sharing/sharing_setup.hpp"
#include "server/config/server_config.hpp"
#include "server/state/local_server_state.hpp"
#include "support/recording_app_handle.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

namespace ruvo::hosting::testing {

inline const std::string owner_a = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
inline const std::string owner_b = "11112222333344445555666677778888";
inline const std::string token_1 = std::string(64, 'a');
inline const std::string token_2 = std::string(64, 'b');
inline const std::string remote_1 = std::string(64, 'c');
inline const std::string host_1 = "friends.play.ruvohost.example";
inline const std::string host_2 = "others.play.ruvohost.example";

class SharingFixture : public test::TempDirTest {
public:
    SharingFixture() {
        app->states().manage(server);
        app->states().manage(hosting);
        app->states().manage(network);
        app->states().manage(addresses);
        write_config(25570);
        sign_in(owner_a);
    }
    // A start of sharing runs a network check beside the session; both end here, before the
    // fakes and the process they use can go.
    ~SharingFixture() override {
        stop_public_sharing(*hosting);
        EXPECT_TRUE(core::wait_for_runtime_idle(test::generous_deadline));
    }

    std::filesystem::path data_dir() const { return temp.path() / "data"; }
    std::filesystem::path setup_file() const { return data_dir() / "hosting" / "local.json"; }

    void write_config(std::uint16_t port, std::string id = "local") {
        server::ServerConfig config;
        config.id = std::move(id);
        config.name = "Friends";
        config.version = "1.20.1";
        config.memory_mb = 1024;
        config.java_major = 17;
        config.jar_sha1 = std::string(40, '0');
        config.port = port;
        ASSERT_TRUE(server::write_server_config(data_dir() / "servers" / "local", config));
    }

    // `id` is stored as given; the owner key drops its dashes and lower-cases it.
    void sign_in(const std::string& id, std::string token = "mc-access-token-1") {
        accounts::StoredAccount account{id, "FakePlayer", "ms-refresh-token-1", std::move(token), "", 4102444800, {}};
        ASSERT_TRUE(accounts::save_account_store(app.get(), {{account}, id}));
    }
    void sign_out() { ASSERT_TRUE(accounts::save_account_store(app.get(), {{}, std::nullopt})); }

    void set_running() { server->data->lock()->phase = "running"; }

    SharingProfile manual_setup(const std::string& host = host_1, const std::string& token = token_1) {
        auto profile = protect_sharing_credential("local", owner_a, remote_1, token, configured_relay_endpoint(), host);
        EXPECT_TRUE(profile) << profile.error();
        profile->version = 1;
        profile->owner_uuid.reset();
        profile->remote_id.reset();
        return *profile;
    }
    SharingProfile managed_setup(const std::string& host = host_1, const std::string& token = token_1,
                                 const std::string& owner = owner_a) {
        auto profile = protect_sharing_credential("local", owner, remote_1, token, configured_relay_endpoint(), host);
        EXPECT_TRUE(profile) << profile.error();
        return *profile;
    }
    void store_setup(const SharingProfile& profile) {
        std::filesystem::create_directories(setup_file().parent_path());
        ASSERT_TRUE(write_sharing_setup(setup_file(), profile));
    }
    static std::string read_file(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    test::ScopedEnvSet environment{{"XDG_CONFIG_HOME", nullptr},
                                   {"RUVO_LOCAL_HOSTING_URL", nullptr},
                                   {"RUVO_LOCAL_HOSTING_HOST", nullptr},
                                   {"RUVO_LOCAL_HOSTING_TOKEN", nullptr},
                                   {"RUVO_LOCAL_HOSTING_PORT", nullptr}};
    test::ScopedEnv user_key{"XDG_CONFIG_HOME", (temp.path() / "config").c_str()};
    test::ScopedEndpoints endpoints{[](core::http::Endpoints& e) {
        test::close_every_endpoint(e);
        e.relay = "wss://relay.play.ruvohost.example";
    }};
    std::shared_ptr<test::RecordingAppHandle> app = std::make_shared<test::RecordingAppHandle>(temp.path() / "data");
    std::shared_ptr<server::LocalServerState> server = std::make_shared<server::LocalServerState>();
    std::shared_ptr<LocalHostingState> hosting = std::make_shared<LocalHostingState>();
    std::shared_ptr<NetworkState> network = std::make_shared<NetworkState>();
    std::shared_ptr<HostingAddressState> addresses = std::make_shared<HostingAddressState>();
};

}  // namespace ruvo::hosting::testing
