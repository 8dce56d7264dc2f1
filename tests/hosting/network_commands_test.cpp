/*
 * Tests the commands that show and save the connection preference, comparing their answers with
 * the JSON file on disk. The fixture supplies the app, the network state and the server, and each
 * test changes these step by step, so the order of the statements matters.
 */
#include <string>

#include <gtest/gtest.h>

#include "hosting/network_commands/network_commands.hpp"
#include "server/state/local_server_dir.hpp"
#include "sharing_fixture.hpp"

namespace ruvo::hosting::network {
namespace {

class NetworkCommands : public testing::SharingFixture {
protected:
    std::filesystem::path preference_file() const { return server::local_server_dir(*app).value() / "ruvo-network.json"; }
};

TEST_F(NetworkCommands, TheStatusShowsTheStoredPreferenceBesideWhatRuns) {
    const auto status = local_hosting_network_status(*app, *network);
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ((*status)["preference"].dump(), R"({"mode":"auto","port":25567})");
    EXPECT_EQ((*status)["active"], "tunnel");

    // An unknown key makes the file unreadable as a preference, even though mode and port are
    // fine.
    temp.write(preference_file().lexically_relative(temp.path()).string(), R"({"mode":"auto","port":25567,"extra":1})");
    const auto refused = local_hosting_network_status(*app, *network);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("Could not read server data: ")) << refused.error();

    // Here the shape is right but port 80 is refused, which gives a different error from the one
    // above.
    temp.write(preference_file().lexically_relative(temp.path()).string(), R"({"mode":"tunnel","port":80})");
    EXPECT_EQ(local_hosting_network_status(*app, *network).error(), "Invalid connection preference.");
}

TEST_F(NetworkCommands, SavingChecksBeforeItWritesAndLeavesStoppedSharingOff) {
    EXPECT_EQ(local_hosting_network_save(app, *network, {"upnp", 25567}).error(),
              "Direct connections are unavailable until DNS and public IPv4 are ready.");
    // Direct connections are still not ready, yet the error names the preference: its values are
    // checked first.
    EXPECT_EQ(local_hosting_network_save(app, *network, {"existing", 1000}).error(), "Invalid connection preference.");
    EXPECT_FALSE(std::filesystem::exists(preference_file()));

    ASSERT_TRUE(local_hosting_network_save(app, *network, {"tunnel", 25567}));
    EXPECT_EQ(read_file(preference_file()), "{\n  \"mode\": \"tunnel\",\n  \"port\": 25567\n}");
    EXPECT_EQ(load_network_preference(*app).value(), (Preference{"tunnel", 25567}));
    EXPECT_FALSE(is_sharing_active(*hosting));

    {
        // Set by hand to lift the refusal seen for "upnp" above.
        std::lock_guard lock(network->mutex);
        network->direct_ready = true;
    }
    ASSERT_TRUE(local_hosting_network_save(app, *network, {"existing", 30000}));
    EXPECT_EQ(load_network_preference(*app).value(), (Preference{"existing", 30000}));

    // From here a save must be refused and the stored "existing" preference stay as it was.
    server->closing->store(true);
    EXPECT_EQ(local_hosting_network_save(app, *network, {"auto", 25567}).error(), "RUVO is closing.");
    EXPECT_EQ(load_network_preference(*app).value(), (Preference{"existing", 30000}));
}

}  // namespace
}  // namespace ruvo::hosting::network
