// The local server's lifecycle commands through the real dispatcher.
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "call_fixture.hpp"
#include "commands/dispatch.hpp"
#include "server/admin/automation_state.hpp"
#include "server/state/local_server_dir.hpp"
#include "support/attached_server.hpp"
#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::commands::testing {
namespace {

// Serves both as the installed file and as the text to compare with afterwards, so spacing, field
// order and the null `runtime` must match what the server's writer produces.
constexpr const char* installed_config =
    "{\n  \"id\": \"local\",\n  \"name\": \"Friends\",\n  \"version\": \"1.21.4\",\n  \"memory_mb\": 2048,\n"
    "  \"java_major\": 21,\n  \"jar_sha1\": \"0123456789abcdef0123456789abcdef01234567\",\n  \"port\": 25566,\n"
    "  \"engine\": \"vanilla\",\n  \"runtime\": null\n}";

// Gives each test a temporary app data folder that starts without a server; tests that need one on
// disk call `install()`.
class ServerCommands : public CallFixture {
protected:
    ServerCommands() {
        app = std::make_shared<test::RecordingAppHandle>(temp.path());
        window = app->open_window("main");
        // The same three objects go into both registries, so whichever one a command looks in, it
        // changes the state that the test inspects.
        for (auto* registry : {states.get(), &app->states()}) {
            registry->manage(server);
            registry->manage(hosting);
            registry->manage(automation);
        }
        // Starts as online so that a stop which ends sharing leaves a visible change.
        hosting->phase = "online";
    }
    std::filesystem::path server_dir() const { return temp / "servers/local"; }
    // As an install leaves it: the settings save rewrites server.properties and needs one.
    void install() {
        temp.write("servers/local/ruvo-server.json", installed_config);
        temp.write("servers/local/server.properties", "server-port=25566\nmotd=Friends\n");
    }
    std::string config_file() const { return test::TempDir::read(server_dir() / "ruvo-server.json"); }

    test::TempDir temp;
    std::shared_ptr<server::AutomationState> automation = std::make_shared<server::AutomationState>();
};

// `install()` only writes files, so the second status must find the server by reading the folder.
// Its phase goes from "not-installed" to "stopped" without any command in between.
TEST_F(ServerCommands, StatusOfNoServerAndOfAnInstalledOne) {
    EXPECT_EQ(run("local_server_status").json(),
              R"({"phase":"not-installed","installed":null,"message":null,"logs":[],"file_busy":false})");
    install();
    const auto status = parse(run("local_server_status").value);
    EXPECT_EQ(status["phase"], "stopped");
    EXPECT_EQ(status["installed"]["name"], "Friends");
    EXPECT_TRUE(status["installed"]["runtime"].is_null());
}

TEST_F(ServerCommands, StatusWithoutAnAppDataFolderIsAnError) {
    // An app handle built without a path has no app data folder. The window is opened again
    // because the old one belongs to the replaced app.
    app = std::make_shared<test::RecordingAppHandle>();
    window = app->open_window("main");
    const auto answer = run("local_server_status");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, server::no_app_data_dir_text);
}

// Dispatches by hand instead of through `run`, because the thread that answered is part of what is
// checked.
TEST_F(ServerCommands, ClearingTheLogAnswersNullOnTheCallingThread) {
    server->data->lock()->console_log = {"[Server thread/INFO]: Done"};
    AnswerBox box;
    auto call = make_call("local_server_clear_logs", parse("{}"), box);
    ASSERT_TRUE(dispatch_command(call));
    const auto received = box.wait();
    ASSERT_TRUE(received);
    EXPECT_EQ(received->answer.json(), "null");
    EXPECT_EQ(received->thread, std::this_thread::get_id());
    EXPECT_TRUE(server->data->lock()->console_log.empty());
}

// The stop is refused, yet sharing has gone from online to offline and the cancel count has risen,
// so both happen whether or not a server is running.
TEST_F(ServerCommands, StopWithoutAServerStillEndsSharingAndCountsTheStop) {
    const auto answer = run("local_server_stop");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "The server is not running.");
    EXPECT_EQ(automation->cancel_generation.load(), 1u);
    EXPECT_EQ(hosting->phase, "offline");
    // With the closing flag set the answer stays the same and the count still goes from 1 to 2, so
    // this command does not turn calls away during closing.
    server->closing->store(true);
    EXPECT_EQ(run("local_server_stop").value, "The server is not running.") << "no closing check";
    EXPECT_EQ(automation->cancel_generation.load(), 2u);
}

// Uses a real Java process and is skipped without the JDK it needs. The command answers as soon as
// the stop has been requested, with the phase at "stopping", and does not wait for the process to
// end.
TEST_F(ServerCommands, StopAsksARunningServerOnceAndItEndsStopped) {
    if (!test::have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    auto running = test::AttachedServer::start(*server, server_dir());
    ASSERT_TRUE(running->wait_until_ready());

    const auto answer = run("local_server_stop");
    ASSERT_TRUE(answer.ok) << answer.value;
    EXPECT_EQ(parse(answer.value)["phase"], "stopping");
    EXPECT_FALSE(parse(answer.value)["file_busy"]);
    EXPECT_EQ(run("local_server_stop").value, "The server is already stopping.");
    // The refused second stop counts as well: one for the accepted call and one for the repeated
    // one.
    EXPECT_EQ(automation->cancel_generation.load(), 2u);

    EXPECT_TRUE(running->heard_stop());
    ASSERT_TRUE(test::wait_until([&] { return running->ended(); }));
    // The process ends before the bookkeeping does. Waiting for `busy` to clear as well keeps the
    // status below from being read while the phase is still on its way to "stopped".
    ASSERT_TRUE(test::wait_until([&] { return !server->data->lock()->busy; }));
    EXPECT_EQ(parse(run("local_server_status").value)["phase"], "stopped");
}

TEST_F(ServerCommands, SaveSettingsChangesNameAndMemoryOfAStoppedServer) {
    install();
    // An error is planted so that the effect of the reload shows; with the phase already at
    // stopped, the later check would prove nothing.
    server->data->lock()->phase = server::phase::error;
    const auto answer = run("local_server_save_settings", R"({"properties":{},"memoryMb":4096,"name":"Renamed"})");
    ASSERT_TRUE(answer.ok) << answer.value;
    EXPECT_EQ(answer.json(), "null");
    // The expected file is the original with two spots replaced, so any other change fails too,
    // such as a lost field or a new order. `find` takes the first match, which is the name for
    // "Friends" and the memory for "2048".
    auto expected = std::string(installed_config);
    expected.replace(expected.find("Friends"), 7, "Renamed");
    expected.replace(expected.find("2048"), 4, "4096");
    EXPECT_EQ(config_file(), expected);
    // This guard is held to the end of the test, so no command that needs the same lock may be run
    // after it.
    auto data = server->data->lock();
    EXPECT_EQ(data->config->name, "Renamed");
    EXPECT_EQ(data->phase, server::phase::stopped) << "the reload clears an idle error";
    EXPECT_FALSE(data->busy);
}

// Covers three refusals for bad values and two for the server's state. The configuration must be
// unchanged byte for byte after them.
TEST_F(ServerCommands, SaveSettingsRefusalsWriteNothing) {
    install();
    // Each payload has one fault and is otherwise valid, so the error can be traced to it. A
    // memory of 256 is below the minimum of 512, and the name is a single space, refused although
    // its raw length is 1.
    const struct {
        const char* label;
        const char* payload;
        std::string_view error;
    } cases[] = {
        {"property", R"({"properties":{"motd":"Hi","server-port":"1"},"memoryMb":2048,"name":"Friends"})",
         "This property is managed by RUVO or is not editable here."},
        {"memory", R"({"properties":{},"memoryMb":256,"name":"Friends"})",
         "Choose 512–8192 MB of memory and a valid local port."},
        {"name", R"({"properties":{},"memoryMb":2048,"name":" "})", "Choose a server name with 1–48 characters."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(run("local_server_save_settings", c.payload).value, c.error);
        EXPECT_EQ(config_file(), installed_config);
        // If a refused save kept the guard, the next case would fail with the text about stopping
        // the server and not with its own error.
        EXPECT_FALSE(server->data->lock()->busy) << "the file guard is given back";
    }

    {
        // Holds the claim on the server's files for the length of this block, as another file
        // operation would. The save is refused although no server runs, and leaving the block
        // gives the claim back.
        auto change = server::ensure_server_stopped(*server);
        ASSERT_TRUE(change);
        EXPECT_EQ(run("local_server_save_settings", R"({"properties":{},"memoryMb":4096,"name":"X"})").value,
                  "Stop the server and wait for it to finish before changing its files.");
    }
    // Set after the claim has been given back, so that the refusal can only come from the closing
    // flag.
    server->closing->store(true);
    EXPECT_EQ(run("local_server_save_settings", R"({"properties":{},"memoryMb":4096,"name":"X"})").value,
              "RUVO is closing.");
    EXPECT_EQ(config_file(), installed_config);
}

}  // namespace
}  // namespace ruvo::commands::testing
