// Edited game rules: checked against the version's rule list, sent to a running server in key
// order, and stored in the active world's ruvo-rules.json.

#include "server/admin/world_rules.hpp"

#include <gtest/gtest.h>

#include "core/runtime.hpp"

#include "leaves_no_server.hpp"
#include "server/admin/server_start.hpp"
#include "server/config/server_config.hpp"
#include "server/state/operation_guard.hpp"
#include "server/state/server_control.hpp"
#include "support/fake_server.hpp"
#include "support/peers/game_peers.hpp"
#include "support/recording_app_handle.hpp"
#include "support/result_text.hpp"
#include "support/runtime_task.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

namespace ruvo::server {
namespace {

namespace fs = std::filesystem;
using Rules = std::map<std::string, std::string>;
using test::error_of;

// Runs local_server_set_rules against a real folder, and reads the result from the stored file and
// from the console log, where the commands sent to a running server show up.
class WorldRulesTest : public LeavesNoServerBehind<> {
protected:
    // The level-name makes "world" the active world, which is the folder stored() reads from.
    void lay_out(std::string version) {
        ServerConfig config;
        config.name = "Test";
        config.version = std::move(version);
        config.memory_mb = 1024;
        config.java_major = 17;
        config.port = 25566;
        config.jar_sha1 = std::string(40, 'a');
        ASSERT_TRUE(write_server_config(server_dir, config));
        temp.write("servers/local/server.properties", "level-name=world\n");
    }
    Result<void> set(Rules rules) {
        // A named pointer of the base type, so the call converts nothing, and it outlives the
        // coroutine because run_on_runtime returns only with the result.
        const std::shared_ptr<core::AppHandle> handle = app;
        return test::run_on_runtime(local_server_set_rules(handle, state, std::move(rules)));
    }
    std::string stored() { return test::TempDir::read(server_dir / "world" / "ruvo-rules.json"); }
    bool has_line(std::string_view line) {
        const auto data = state.data->lock();
        return std::any_of(data->console_log.begin(), data->console_log.end(), [&](const std::string& l) { return l.ends_with(line); });
    }
    // Gives the log's size when no line matches, which is larger than the index of any line found.
    // A caller that compares positions must check separately that the last line exists.
    std::size_t index_of(std::string_view line) {
        const auto data = state.data->lock();
        const auto& log = data->console_log;
        return std::size_t(std::find_if(log.begin(), log.end(), [&](const std::string& l) { return l.ends_with(line); }) - log.begin());
    }

    std::shared_ptr<test::RecordingAppHandle> app = std::make_shared<test::RecordingAppHandle>(temp.path());
    // set() passes no folder: the command finds it through the app handle, which was given the
    // same temp path, so this path has to agree with it.
    fs::path server_dir = temp / "servers" / "local";
    LocalServerState state;
};

TEST_F(WorldRulesTest, RefusalsSendAndStoreNothing) {
    // Rule names depend on the version: 1.21.11 refuses keepInventory and 1.21.4 refuses
    // minecraft:keep_inventory. 10001 is one above the highest tick speed. In the last case
    // doDaylightCycle is valid and comes first in key order, yet nothing is stored, so all rules
    // are checked before the first is written.
    const struct {
        const char* version;
        Rules rules;
        std::string error;
    } cases[] = {
        {"1.21.11", {{"keepInventory", "true"}}, std::string(unknown_rule_text)},
        {"1.21.4", {{"minecraft:keep_inventory", "true"}}, std::string(unknown_rule_text)},
        {"1.21.4", {{"keepInventory", "True"}}, "Invalid value for Keep inventory on death."},
        {"1.21.4", {{"keepInventory", ""}}, "Invalid value for Keep inventory on death."},
        {"1.21.4", {{"randomTickSpeed", "10001"}}, "Invalid value for Random tick speed."},
        {"1.21.4", {{"randomTickSpeed", "+8"}}, "Invalid value for Random tick speed."},  // the game refuses "+"
        {"1.21.4", {{"doDaylightCycle", "false"}, {"keepInventory", "1"}}, "Invalid value for Keep inventory on death."},
    };
    for (const auto& c : cases) {
        lay_out(c.version);
        EXPECT_EQ(error_of(set(c.rules)), c.error) << c.version;
        EXPECT_FALSE(fs::exists(server_dir / "world" / "ruvo-rules.json")) << c.version;
    }
    {
        // The rule itself is valid, so the held guard alone causes the refusal. It is released at
        // the end of the block, before the next checks.
        auto held = ensure_server_stopped(state);
        ASSERT_TRUE(held);
        EXPECT_EQ(error_of(set({{"keepInventory", "true"}})), stop_server_first_text);
    }
    temp.write("servers/local/ruvo-server.json", "{");
    // The configuration is read even when there is no rule to set.
    EXPECT_EQ(error_of(set({})), config_invalid_text);
    // The configuration is still broken, so this answer shows that closing is checked before it is
    // read. Nothing in this test resets the flag, which is why the check comes last.
    state.closing->store(true);
    EXPECT_EQ(error_of(set({})), closing_text);
}

TEST_F(WorldRulesTest, AStoppedServerKeepsTheOtherStoredRules) {
    lay_out("1.21.4");
    ASSERT_TRUE(set({}));
    // An empty edit still writes the file, here as an empty object.
    EXPECT_EQ(stored(), "{}");
    // One rule the edit leaves alone and one it changes: spawnRadius must survive and
    // keepInventory must turn to "true".
    temp.write("servers/local/world/ruvo-rules.json", R"({"spawnRadius":"3","keepInventory":"false"})");
    // 10000 is the upper edge of the tick speed. The sleeping percentage is not capped at 100, so
    // 101 is accepted.
    ASSERT_TRUE(set({{"keepInventory", "true"}, {"randomTickSpeed", "10000"}, {"playersSleepingPercentage", "101"}}));
    EXPECT_EQ(stored(), "{\n  \"keepInventory\": \"true\",\n  \"playersSleepingPercentage\": \"101\",\n"
                        "  \"randomTickSpeed\": \"10000\",\n  \"spawnRadius\": \"3\"\n}");
    // The same world after a change of version. The old name stays in the file beside the new one:
    // stored rules are neither renamed nor dropped, though 1.21.11 would refuse keepInventory as
    // an edit.
    lay_out("1.21.11");
    ASSERT_TRUE(set({{"minecraft:keep_inventory", "true"}}));
    EXPECT_TRUE(stored().starts_with("{\n  \"keepInventory\": \"true\",\n  \"minecraft:keep_inventory\": \"true\",")) << stored();
    EXPECT_FALSE(state.data->lock()->busy);
}

TEST_F(WorldRulesTest, ARunningServerGetsOneLinePerRuleInKeyOrderThenTheyAreStored) {
    if (!test::have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    const auto port = test::free_loopback_port();
    test::ScopedEnv port_variable{"RUVO_LOCAL_HOSTING_PORT", std::to_string(port).c_str()};
    test::lay_out_fake_server(server_dir, {.port = port});
    StartOptions options;
    options.limits.tick = std::chrono::milliseconds(50);
    const std::shared_ptr<core::AppHandle> handle = app;
    auto hosting = std::make_shared<hosting::LocalHostingState>();
    ASSERT_TRUE(test::run_on_runtime(start_local_server(handle, state, hosting, options)));
    // The start answers before the server is up. The rules must be set in the running phase, since
    // this test is about commands being sent.
    ASSERT_TRUE(test::wait_until([&] { return state.data->lock()->phase == phase::running; }));

    // Given out of order; the map sorts them, so the commands go out as doDaylightCycle,
    // keepInventory, randomTickSpeed.
    ASSERT_TRUE(set({{"randomTickSpeed", "10"}, {"keepInventory", "true"}, {"doDaylightCycle", "false"}}));
    const auto first = index_of("> gamerule doDaylightCycle false");
    const auto second = index_of("> gamerule keepInventory true");
    const auto third = index_of("> gamerule randomTickSpeed 10");
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    // index_of gives the log's size for a missing line, so the comparison above would pass without
    // the third command. This check closes that gap.
    EXPECT_TRUE(has_line("> gamerule randomTickSpeed 10"));
    EXPECT_EQ(stored(), "{\n  \"doDaylightCycle\": \"false\",\n  \"keepInventory\": \"true\",\n  \"randomTickSpeed\": \"10\"\n}");

    // Applied first, then the broken file stops the store.
    temp.write("servers/local/world/ruvo-rules.json", R"({"keepInventory":true})");
    // The file is valid JSON, but its value is a boolean where strings are stored. The caller gets
    // an error although the server has already received the command.
    EXPECT_TRUE(error_of(set({{"doFireTick", "false"}})).starts_with("Could not read server data: "));
    EXPECT_TRUE(has_line("> gamerule doFireTick false"));
    ASSERT_TRUE(request_server_stop(state));
    // Waits for the operation to end, so that the process is done with the folder before the test
    // is.
    ASSERT_TRUE(test::wait_until([&] { return !state.data->lock()->busy; }));
}

}  // namespace
}  // namespace ruvo::server
