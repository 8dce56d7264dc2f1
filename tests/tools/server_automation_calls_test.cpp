// The local server's backup and automation commands through ruvo-call: the real dispatcher in a
// child process whose application data folder is the test's.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "server_call_fixture.hpp"

namespace ruvo::tools {
namespace {

class ServerAutomationCalls : public ServerCallTest {
protected:
    // The two files are written by hand and no process is started, which is why the status later
    // reads as stopped. The world file's text is what a restore has to bring back.
    void install() {
        write_server_config();
        temp.write("RUVO/servers/local/world/level.dat", "level data");
    }
};

TEST_F(ServerAutomationCalls, AManualBackupOfAStoppedServerIsListedAndRestored) {
    install();
    auto run = call({"local_server_backups"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "[]\n") << "no backups folder yet";

    run = call({"local_server_backup"});
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "null\n");

    // Each call is a child process of its own, so this listing can know of the backup only from
    // what the one before left in the data folder.
    run = call({"local_server_backups"});
    ASSERT_EQ(run.code, 0) << run.err;
    const auto list = nlohmann::ordered_json::parse(run.out);
    ASSERT_EQ(list.size(), 1u);
    // ordered_json keeps the keys as the tool wrote them, so comparing vectors checks their order
    // as well as their names; plain json would hand them over sorted.
    std::vector<std::string> keys;
    for (const auto& [key, value] : list[0].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "created", "version", "engine", "bytes", "files", "label"}));
    EXPECT_EQ(list[0]["label"], "Manual backup");
    EXPECT_EQ(list[0]["version"], "1.21.4");

    // Without this change the last read would find the old text even if the restore did nothing.
    temp.write("RUVO/servers/local/world/level.dat", "changed after the backup");
    run = call({"local_server_restore", nlohmann::json{{"id", list[0]["id"]}}.dump()});
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "null\n");
    EXPECT_EQ(test::TempDir::read(temp / "RUVO/servers/local/world/level.dat"), "level data");

    const auto status = nlohmann::ordered_json::parse(call({"local_server_status"}).out);
    EXPECT_EQ(status["phase"], "stopped");
    EXPECT_EQ(status["logs"], nlohmann::ordered_json::array()) << "a stopped server's backup writes no console line";
}

TEST_F(ServerAutomationCalls, RefusalsOfTheBackupCommands) {
    auto run = call({"local_server_restore", R"({"id":"no-such-backup"})"});
    EXPECT_EQ(run.code, 1);
    EXPECT_FALSE(run.out.empty());
    install();
    // The configuration is in place by now, so a missing server cannot be the reason for this
    // refusal of an id that leads out of its folder.
    run = call({"local_server_restore", R"({"id":"../escape"})"});
    EXPECT_EQ(run.code, 1) << run.out;
}

TEST_F(ServerAutomationCalls, PlansOfANewFolderAndTheNotice) {
    auto run = call({"local_server_plans"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out,
              R"({"auto_share":false,"let_friends_join":false,"overview_auto_open":false,"backups":[],"restarts":[],"messages":[]})"
              "\n");
    run = call({"local_server_automation_status"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "null\n");

    install();
    // Everything but the time passes: 24:00 is refused because a day's hours end at 23, and the
    // same text with those five characters swapped for 23:00 is then saved.
    const std::string plans =
        R"({"plans":{"auto_share":true,"restarts":[{"id":"n","enabled":true,"mode":"daily","minutes":1,)"
        R"("time":"24:00","message":"","announce":false,"countdown":false}]}})";
    run = call({"local_server_save_plans", plans});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "Use HH:MM for a daily schedule.\n");
    run = call({"local_server_save_plans", std::string(plans).replace(plans.find("24:00"), 5, "23:00")});
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    run = call({"local_server_plans"});
    const auto saved = nlohmann::ordered_json::parse(run.out);
    EXPECT_EQ(saved["auto_share"], true);
    EXPECT_EQ(saved["restarts"][0]["time"], "23:00");
}

}  // namespace
}  // namespace ruvo::tools
