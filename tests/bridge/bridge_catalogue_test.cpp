// When the catalogue calls the server joinable: friends allowed by the plans, sharing online
// and the server running, all three; the address only then.

#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "hosting/bridge/bridge_routes.hpp"
#include "hosting/bridge_token.hpp"
#include "hosting/scripted_relay_agent.hpp"
#include "hosting/sharing/sharing_session.hpp"
#include "hosting/sharing_fixture.hpp"
#include "server/admin/plans.hpp"
#include "support/wait_until.hpp"

namespace ruvo::hosting::testing {
namespace {

// Runs the sharing session against a scripted agent, so the test decides when a share goes online,
// and reads the catalogue by calling its route handler directly.
class BridgeCatalogue : public SharingFixture {
protected:
    // Members are initialised before the constructor's body, so the agent exists when it is
    // registered here.
    BridgeCatalogue() { set_relay_agent(agent); }
    ~BridgeCatalogue() override {
        // Sharing is stopped while the scripted agent is still registered; only then is the
        // registration cleared, so that it does not reach into the next test.
        stop_public_sharing(*hosting);
        set_relay_agent(nullptr);
    }

    void let_friends_join(bool allowed) {
        server::Plans plans;
        plans.let_friends_join = allowed;
        ASSERT_TRUE(server::local_server_save_plans(*app, *server, plans));
    }
    // Starting the share alone only gets it to connecting. The agent's open brings it online, and
    // as that does not happen within the call, the phase is waited for.
    void go_online() {
        set_running();
        store_setup(managed_setup());
        ASSERT_TRUE(local_hosting_start(app, *hosting, *server));
        agent->open(0);
        ASSERT_TRUE(test::wait_until([&] { return local_hosting_status(*app, *hosting).phase == "online"; }));
    }
    // Returns the first server of the list. The at calls throw when the list is missing or empty,
    // so a test fails there instead of going on with a null value.
    nlohmann::json entry() {
        core::http_server::Request request;
        request.headers = {{"Host", "127.0.0.1:17475"}, {"Authorization", "Bearer " + bridge_token()}};
        const auto answer = server_info_for_mod(*app, request);
        EXPECT_EQ(answer.status, 200);
        return nlohmann::json::parse(answer.body).at("servers").at(0);
    }

    // The Host header in entry has to name this same port, or the authorisation fails. Nothing
    // needs to listen on it.
    test::ScopedEnvSet port{{"RUVO_IPC_PORT", "17475"}, {"VOSMAREL_IPC_PORT", nullptr}};
    std::shared_ptr<ScriptedRelayAgent> agent = std::make_shared<ScriptedRelayAgent>();
};

TEST_F(BridgeCatalogue, OnlyAllThreeMakeTheServerJoinableWithItsPublicAddress) {
    let_friends_join(true);
    go_online();
    auto joinable = entry();
    EXPECT_EQ(joinable["joinable"], true);
    EXPECT_EQ(joinable["let_friends_join"], true);
    EXPECT_EQ(joinable["address"], host_1);
    EXPECT_EQ(joinable["name"], "Friends");

    // The lock is held only until the end of this statement, so the request that follows can read
    // the state.
    server->data->lock()->phase = "stopped";
    EXPECT_EQ(entry()["joinable"], false) << "a stopped server";
    EXPECT_EQ(entry()["address"], nullptr);

    // The server runs again before the plans change, which leaves the missing permission as the
    // only reason for the refusal.
    set_running();
    let_friends_join(false);
    EXPECT_EQ(entry()["joinable"], false) << "friends not allowed";
    EXPECT_EQ(entry()["address"], nullptr);
}

TEST_F(BridgeCatalogue, AConnectingShareOrUnreadablePlansAreNotJoinable) {
    let_friends_join(true);
    set_running();
    store_setup(managed_setup());
    ASSERT_TRUE(local_hosting_start(app, *hosting, *server));
    // The agent has not been opened yet, so the share stays in this phase while the entry is read.
    ASSERT_EQ(local_hosting_status(*app, *hosting).phase, "connecting");
    const auto connecting = entry();
    EXPECT_EQ(connecting["joinable"], false);
    EXPECT_EQ(connecting["let_friends_join"], true);
    EXPECT_EQ(connecting["address"], nullptr);

    agent->open(0);
    ASSERT_TRUE(test::wait_until([&] { return local_hosting_status(*app, *hosting).phase == "online"; }));
    ASSERT_EQ(entry()["joinable"], true);
    // The temporary stream is closed at the end of the statement, so the lone brace is on disk
    // before the next request. Plans that cannot be parsed count as friends not allowed, even
    // though the share is still online.
    std::ofstream(data_dir() / "servers" / "local" / server::plans_file_name, std::ios::trunc) << "{";
    const auto unreadable = entry();
    EXPECT_EQ(unreadable["let_friends_join"], false);
    EXPECT_EQ(unreadable["joinable"], false);
}

}  // namespace
}  // namespace ruvo::hosting::testing
