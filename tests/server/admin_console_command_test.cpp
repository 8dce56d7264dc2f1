// The owner's console line: which gamerule lines are remembered in the world's rules file, and
// what goes out to a real (fake) server process.

#include "server/admin/console_command.hpp"

#include <gtest/gtest.h>

#include "core/runtime.hpp"

#include "leaves_no_server.hpp"
#include "server/admin/server_start.hpp"
#include "server/config/server_config.hpp"
#include "server/process/console_command.hpp"
#include "server/state/server_control.hpp"
#include "server_state_reads.hpp"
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
using Lines = std::vector<std::string>;
using test::error_of;

// Blanks in front go before the slash is looked for, so " /gamerule" loses its slash too. U+3000
// and U+00A0 take several bytes in UTF-8, so splitting has to work on characters, not bytes.
TEST(ConsoleWords, SplitsAtRunsOfUnicodeWhiteSpace) {
    const struct {
        std::string line;
        std::vector<std::string_view> words;
    } cases[] = {
        {" /gamerule  keepInventory\ttrue \n", {"gamerule", "keepInventory", "true"}},
        {"gamerule\u3000a\u00a0b", {"gamerule", "a", "b"}},
        {"//say hi", {"/say", "hi"}},  // one slash only
        {"   ", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(console_words(c.line), c.words) << c.line;
}

// A server folder without a process: only what the line would remember.
class RuleToRememberTest : public test::TempDirTest {
protected:
    // Overwrites both files, so a test can call it again to switch version or to repair a
    // configuration it has damaged. Only the version and the level name vary; the rest is there to
    // make a complete configuration.
    void lay_out(std::string version, std::string level_name = "world") {
        ServerConfig config;
        config.name = "Test";
        config.version = std::move(version);
        config.memory_mb = 1024;
        config.java_major = 17;
        config.port = 25566;
        config.jar_sha1 = std::string(40, 'a');
        ASSERT_TRUE(write_server_config(dir, config));
        temp.write("server/server.properties", "level-name=" + level_name + "\n");
    }
    // rule_to_remember has two layers: an error, or success with or without a rule. An error fails
    // the test here, so an empty result means that the line was read and holds nothing to store.
    std::optional<std::pair<std::string, std::string>> remembered(std::string_view line) {
        auto rule = rule_to_remember(dir, line);
        EXPECT_TRUE(rule) << line << ": " << rule.error();
        if (!rule || !*rule) return std::nullopt;
        // The folder comes from level-name in server.properties, which lay_out sets to "world".
        EXPECT_EQ((*rule)->world_dir, dir / "world") << line;
        return std::pair{(*rule)->key, (*rule)->value};
    }
    fs::path dir = temp / "server";
};

TEST_F(RuleToRememberTest, OnlyAFullLineSettingAKnownRuleToAValidValue) {
    using Rule = std::optional<std::pair<std::string, std::string>>;
    // A line that is not to be remembered gives an empty result, not an error. The word gamerule
    // is case-sensitive and may carry the minecraft: prefix. Values are kept as typed, so "-0" is
    // not turned into "0". For 1.21.11 the rule names use underscores: both spellings of the name
    // are stored under the prefixed key, and the older camel-case name is unknown.
    const struct {
        const char* version;
        std::string line;
        Rule rule;
    } cases[] = {
        {"1.21.4", "/gamerule keepInventory true", std::pair{"keepInventory", "true"}},
        {"1.21.4", "minecraft:gamerule \t randomTickSpeed  5", std::pair{"randomTickSpeed", "5"}},
        {"1.21.4", "gamerule randomTickSpeed 20000", std::nullopt},  // above the rule's maximum
        {"1.21.4", "gamerule randomTickSpeed +5", std::nullopt},     // the game's parser refuses "+"
        {"1.21.4", "gamerule randomTickSpeed -0", std::pair{"randomTickSpeed", "-0"}},
        {"1.21.4", "gamerule keepInventory", std::nullopt},          // a query
        {"1.21.4", "gamerule keepInventory yes", std::nullopt},
        {"1.21.4", "gamerule keepInventory true extra", std::nullopt},
        {"1.21.4", "GAMERULE keepInventory true", std::nullopt},
        {"1.21.4", "gamerule noSuchRule true", std::nullopt},
        {"1.21.11", "gamerule keep_inventory true", std::pair{"minecraft:keep_inventory", "true"}},
        {"1.21.11", "gamerule minecraft:keep_inventory true", std::pair{"minecraft:keep_inventory", "true"}},
        {"1.21.11", "gamerule keepInventory true", std::nullopt},
    };
    for (const auto& c : cases) {
        // The known rules depend on the version in the configuration, so it is rewritten for each
        // case.
        lay_out(c.version);
        EXPECT_EQ(remembered(c.line), c.rule) << c.version << " " << c.line;
    }
}

TEST_F(RuleToRememberTest, ADamagedConfigurationStopsOnlyAGameruleLine) {
    lay_out("1.21.4");
    // An opening brace alone is not valid JSON, so any attempt to read the configuration fails.
    temp.write("server/ruvo-server.json", "{");
    // A line other than gamerule must be settled before the configuration is read, or this call
    // would fail as the next one does.
    EXPECT_TRUE(remembered("say hello") == std::nullopt);
    EXPECT_EQ(error_of(rule_to_remember(dir, "gamerule keepInventory true")), config_invalid_text);
    // The configuration is whole again, so the error now comes from the level name, which would
    // lead out of the server folder.
    lay_out("1.21.4", "../elsewhere");
    EXPECT_EQ(error_of(rule_to_remember(dir, "gamerule keepInventory true")), "Invalid server file or folder name.");
}

TEST_F(RuleToRememberTest, StoringMergesIntoTheWorldsRulesFile) {
    // One rule to replace and one to leave alone; the second store then adds a new one. The result
    // holds all three, with the keys sorted.
    temp.write("server/world/ruvo-rules.json", R"({"keepInventory":"false","spawnRadius":"3"})");
    ASSERT_TRUE(store_world_rule({dir / "world", "keepInventory", "true"}));
    ASSERT_TRUE(store_world_rule({dir / "world", "doFireTick", "false"}));
    EXPECT_EQ(test::TempDir::read(dir / "world" / "ruvo-rules.json"),
              "{\n  \"doFireTick\": \"false\",\n  \"keepInventory\": \"true\",\n  \"spawnRadius\": \"3\"\n}");
    // The value is a JSON boolean where the file must hold strings. Storing has to fail then,
    // rather than overwrite rules it could not read.
    temp.write("server/world/ruvo-rules.json", R"({"keepInventory":true})");
    // Only the start of the message is compared, since the rest carries the details of the
    // failure.
    EXPECT_TRUE(error_of(store_world_rule({dir / "world", "doFireTick", "false"})).starts_with("Could not read server data: "));
}

// The command itself, through the application handle, against the FakeServer.
class OwnerConsoleLineTest : public LeavesNoServerBehind<> {
protected:
    Result<void> command(std::string line) {
        // Converts to the base handle type in a named variable, which keeps the pointer alive
        // until the task has finished.
        const std::shared_ptr<core::AppHandle> handle = app;
        return test::run_on_runtime(local_server_command(handle, state, std::move(line)));
    }
    // Returns once the server can take commands. The ASSERT lines leave only this helper, so a
    // failed start is recorded but the calling test goes on.
    void start_server() {
        test::lay_out_fake_server(server_dir, {.port = port});
        StartOptions options;
        options.limits.tick = std::chrono::milliseconds(50);
        const std::shared_ptr<core::AppHandle> handle = app;
        const auto started = test::run_on_runtime(start_local_server(handle, state, hosting, options));
        ASSERT_TRUE(started) << started.error();
        // A successful start does not yet mean that the server is up; commands sent before the
        // running phase are refused.
        ASSERT_TRUE(test::wait_until([&] { return phase_now() == phase::running; })) << phase_now();
    }
    std::string phase_now() { return state_reads::phase_of(state); }
    Lines logs() { return state_reads::console_lines(state); }
    // Compares the end of each line, so whatever the log puts in front of the text does not
    // matter.
    bool has_line(std::string_view line) {
        const auto lines = logs();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.ends_with(line); });
    }
    std::string rules_file() { return test::TempDir::read(server_dir / "world" / "ruvo-rules.json"); }

    std::uint16_t port = test::free_loopback_port();
    // Declared after port because it is initialised from it. The variable lasts as long as the
    // fixture, so each test has a port of its own.
    test::ScopedEnv port_variable{"RUVO_LOCAL_HOSTING_PORT", std::to_string(port).c_str()};
    std::shared_ptr<test::RecordingAppHandle> app = std::make_shared<test::RecordingAppHandle>(temp.path());
    fs::path server_dir = temp / "servers" / "local";
    LocalServerState state;
    std::shared_ptr<hosting::LocalHostingState> hosting = std::make_shared<hosting::LocalHostingState>();
};

TEST_F(OwnerConsoleLineTest, NothingGoesOutOrIsStoredWithoutARunningServer) {
    // The configuration and the world are valid and the line sets a known rule, so the missing
    // server is the only ground for refusal.
    temp.write("servers/local/ruvo-server.json",
               R"({"name":"T","version":"1.21.4","memory_mb":1024,"java_major":21,"jar_sha1":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","port":25566})");
    temp.write("servers/local/server.properties", "level-name=world\n");
    EXPECT_EQ(error_of(command("gamerule keepInventory true")), wait_until_running_text);
    // The rule must not be stored when the line could not be sent; otherwise the file would claim
    // a change that the world never got.
    EXPECT_FALSE(fs::exists(server_dir / "world" / "ruvo-rules.json"));
    // There is still no running server, yet the text changes: closing is checked before the phase.
    state.closing->store(true);
    EXPECT_EQ(error_of(command("say hi")), closing_text);
}

TEST_F(OwnerConsoleLineTest, SendsEveryLineAndRemembersValidRulesOnceSent) {
    if (!test::have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    start_server();

    ASSERT_TRUE(command("/gamerule keepInventory true"));
    // The server answers through its own output some time after the command returns, so the log
    // has to be polled.
    ASSERT_TRUE(test::wait_until([&] { return has_line("Gamerule keepInventory is now set to: true"); }));
    EXPECT_EQ(rules_file(), "{\n  \"keepInventory\": \"true\"\n}");

    // Sent as typed, but the game would refuse the value: nothing more is stored.
    ASSERT_TRUE(command("gamerule randomTickSpeed +5"));
    // The fake server repeats any value it gets, so this line proves that the text went out as
    // typed. It says nothing about the value being valid.
    ASSERT_TRUE(test::wait_until([&] { return has_line("Gamerule randomTickSpeed is now set to: +5"); }));
    EXPECT_EQ(rules_file(), "{\n  \"keepInventory\": \"true\"\n}");

    // A plain line needs no configuration; a gamerule line stops at it and is not sent.
    temp.write("servers/local/ruvo-server.json", "not json");
    // The configuration is broken while the server runs, and a plain line must still get through.
    ASSERT_TRUE(command("say hi"));
    ASSERT_TRUE(test::wait_until([&] { return has_line("[Server] hi"); }));
    EXPECT_EQ(error_of(command("gamerule doFireTick false")), config_invalid_text);
    // Had the line been sent, the console would show it behind "> ". Stopping before the send
    // keeps the server and the rules file from drifting apart.
    EXPECT_FALSE(has_line("> gamerule doFireTick false"));

    // A control character makes the line invalid, and it gets the same text as a line of the wrong
    // length.
    EXPECT_EQ(error_of(command("say \x01")), "Enter one command of up to 2048 characters.");
    ASSERT_TRUE(command("stop"));  // the graceful stop
    // The stop command only begins the shutdown, so the test waits for the stopped phase before
    // the fixture is torn down.
    ASSERT_TRUE(test::wait_until([&] { return phase_now() == phase::stopped; })) << phase_now();
}

}  // namespace
}  // namespace ruvo::server
