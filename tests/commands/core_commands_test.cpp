// The commands answered in the core, through the dispatcher, against the process-wide values
// and states they read.

#include <gtest/gtest.h>

#include "core/folders.hpp"

#include "accounts/simulated_login.hpp"
#include "call_fixture.hpp"
#include "commands/core_commands.hpp"
#include "core/command_body.hpp"
#include "core/unix_time.hpp"
#include "launch/game_running.hpp"
#include "launch/basics/preparation.hpp"
#include "relay/guest_proxy_port.hpp"
#include "relay/host_proxy.hpp"
#include "resource_packs/conversion_generation.hpp"
#include "social/presence.hpp"
#include "social/ruvoui_contact.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::commands::testing {
namespace {

using CoreCommands = CallFixture;

// The limit is inclusive: a contact 12,000 ms old still counts and one of 12,001 ms does not.
TEST(RuvoUiConnected, CountsAContactWithinTwelveSecondsWhileTheGameRuns) {
    // A fixed clock value makes the boundary cases exact. The times are unsigned, so for a contact
    // at now + 5,000 a plain now - last_seen would wrap to a huge age; that case guards against
    // it.
    const std::uint64_t now = 1'700'000'000'000;
    struct Case {
        bool running;
        std::uint64_t last_seen;
        bool connected;
    } cases[] = {
        {true, now - 12'000, true},  {true, now - 12'001, false}, {true, now, true},
        {true, now + 5'000, true},   // a contact "in the future" counts as just now
        {true, 0, false},            // no contact since the last game ended
        {false, now, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ruvoui_connected(c.running, c.last_seen, now), c.connected) << c.running << " " << c.last_seen;
    }
}

TEST_F(CoreCommands, GameRunningAndModContactAreReadAsTheyStand) {
    EXPECT_EQ(run("get_minecraft_running").json(), "false");
    // A fresh contact alone is not enough: the game flag is still false, so the next answer stays
    // "false".
    social::RUVOUI_LAST_SEEN_MS = core::unix_time_ms();
    EXPECT_EQ(run("get_ruvoui_connected").json(), "false");
    launch::MINECRAFT_RUNNING = true;
    EXPECT_EQ(run("get_minecraft_running").json(), "true");
    EXPECT_EQ(run("get_ruvoui_connected").json(), "true");
    // The game still counts as running, but a contact 60 seconds old is far beyond the
    // twelve-second limit.
    social::RUVOUI_LAST_SEEN_MS = core::unix_time_ms() - 60'000;
    EXPECT_EQ(run("get_ruvoui_connected").json(), "false");
}

// Every take uses up one pending failure. A request for 25 is stored as 10, so ten takes fail and
// the eleventh succeeds.
TEST_F(CoreCommands, SimulatedLoginFailuresAreCappedAtTen) {
    EXPECT_EQ(run("dev_simulate_login_rate_limit", R"({"count": 25})").json(), "null");
    for (int i = 0; i < 10; ++i) {
        const auto login = accounts::take_simulated_login_failure();
        ASSERT_FALSE(login) << "failure " << i + 1;
        EXPECT_EQ(login.error(), "Minecraft login failed (429 Too Many Requests): simulated in developer settings");
    }
    EXPECT_TRUE(accounts::take_simulated_login_failure());
    run("dev_simulate_login_rate_limit", R"({"count": 3})");
    // The new count replaces the pending 3 instead of adding to it; otherwise the next take would
    // still fail.
    run("dev_simulate_login_rate_limit", R"({"count": 0})");
    EXPECT_TRUE(accounts::take_simulated_login_failure()) << "0 ends a pending simulation";
}

TEST_F(CoreCommands, TheGuestJoinEndpointIsTheLastBoundPort) {
    // No port has been stored by this test yet, so 25565 is the value answered before a guest
    // proxy is bound.
    EXPECT_EQ(run("get_guest_join_endpoint").json(), R"({"host":"127.0.0.1","port":25565})");
    // Stands in for a proxy that bound another port; the command reads the variable on each call,
    // so the new value shows at once.
    relay::guest_proxy_bound_port = 25567;
    EXPECT_EQ(run("get_guest_join_endpoint").json(), R"({"host":"127.0.0.1","port":25567})");
}

// The order of calls matters: starting needs a stored LAN port, a second start is refused while
// the first proxy runs, and the stop ends the proxy that this test started.
TEST_F(CoreCommands, TheHostProxyCommandsAnswerThePortAndTheirRefusals) {
    EXPECT_EQ(run("get_host_lan_port").json(), "null");
    EXPECT_EQ(run("start_host_tcp_proxy").json(), R"("No Minecraft LAN port stored yet. Open a world to LAN first")");
    relay::store_host_lan_port(25565);
    EXPECT_EQ(run("get_host_lan_port").json(), R"({"port":25565})");
    EXPECT_EQ(run("start_host_tcp_proxy").json(), "null");
    EXPECT_EQ(run("start_host_tcp_proxy").json(), R"("Host TCP proxy is already running")");
    EXPECT_EQ(run("stop_host_tcp_proxy").json(), "null");
    // No guest proxy was started here, and stopping one must still answer null instead of an
    // error.
    EXPECT_EQ(run("stop_guest_tcp_proxy").json(), "null");
}

TEST_F(CoreCommands, CancellingConversionsSupersedesTheRunsUnderWay) {
    // The number identifies this run. Cancelling makes it superseded, while a run begun afterwards
    // gets a number that the earlier cancel does not touch.
    const std::uint64_t running = resource_packs::begin_resource_pack_conversion();
    EXPECT_EQ(run("cancel_resource_pack_conversions").json(), "null");
    EXPECT_TRUE(resource_packs::resource_pack_conversion_superseded(running));
    const std::uint64_t later = resource_packs::begin_resource_pack_conversion();
    EXPECT_FALSE(resource_packs::resource_pack_conversion_superseded(later));
}

TEST_F(CoreCommands, PresenceMessagesAreQueuedForThePresenceThread) {
    // Without an open channel the message is dropped but the command still succeeds. The receiver
    // below gets exactly the three later messages, which shows that this one was not kept for it.
    EXPECT_EQ(run("set_discord_presence_hidden", R"({"hidden": true})").json(), "null") << "no thread listens";
    auto receiver = social::open_presence_channel();
    ASSERT_NE(receiver, nullptr);
    run("set_discord_presence_hidden", R"({"hidden": true})");
    run("clear_discord_activity");
    run("set_discord_presence_hidden", R"({"hidden": false})");
    EXPECT_EQ(receiver->receive(1s), social::PresenceCommand(social::SetHidden{true}));
    EXPECT_EQ(receiver->receive(1s), social::PresenceCommand(social::ClearActivity{}));
    EXPECT_EQ(receiver->receive(1s), social::PresenceCommand(social::SetHidden{false}));
    // The zero wait checks that the queue is empty after the three messages, which arrived in the
    // order they were sent.
    EXPECT_EQ(receiver->receive(0ms), std::nullopt);
}

TEST_F(CoreCommands, StartingToShareIsRefusedWhileTheApplicationCloses) {
    // The application is not closing yet, so the call gets as far as the check for a running local
    // server.
    EXPECT_EQ(run("local_hosting_start").value, "Start your local server and wait for Running before sharing.");
    // exchange() returns the old value, so this line both proves that closing was unset and sets
    // it. The server is still not running, yet the next call reports the closing, so that check
    // has to come first.
    EXPECT_FALSE(server->closing->exchange(true));
    EXPECT_EQ(run("local_hosting_start").value, "RUVO is closing.");
}

TEST_F(CoreCommands, StoppingToShareStillAnswersTheStatus) {
    const std::string offline = R"({"configured":false,"phase":"offline","host":null,"local_port":25566,"message":null})";
    EXPECT_EQ(run("local_hosting_stop").json(), offline);
    // Writes a failed session straight into the shared state, without a real connection. The
    // status command must report it unchanged, and the stop after it must clear both phase and
    // message.
    hosting->phase = "error";
    hosting->message = "The sharing connection failed or disconnected. Check your local server and relay setup.";
    EXPECT_EQ(run("local_hosting_status").json(),
              R"({"configured":false,"phase":"error","host":null,"local_port":25566,"message":"The sharing connection failed or disconnected. Check your local server and relay setup."})");
    EXPECT_EQ(run("local_hosting_stop").json(), offline);
    EXPECT_EQ(hosting->phase, "offline");
    EXPECT_EQ(hosting->message, std::nullopt);
}

TEST_F(CoreCommands, ThePreparationGenerationIgnoresAnyPayload) {
    // Beginning a preparation hands out the current generation without advancing it; cancelling is
    // what moves it on. With a first value of G, the command answers G again, and after the cancel
    // it answers G + 1.
    const std::uint64_t generation = launch::begin_launch_preparation();
    // A raw byte that is not JSON, and further down an array instead of an object, must make no
    // difference to a command that takes no arguments.
    EXPECT_EQ(run_payload("begin_launch_preparation", RawBody{"\xff"}).json(), std::to_string(generation));
    EXPECT_EQ(run("cancel_launch_preparation").json(), "null");
    EXPECT_EQ(run("begin_launch_preparation", "[1, 2]").json(), std::to_string(generation + 1));
}

TEST_F(CoreCommands, WindowCommandsNeedAWindowAndChangeNothing) {
    EXPECT_EQ(run("set_window_memory_mode", R"({"low": true})").json(), "null");
    EXPECT_EQ(run("toggle_devtools").json(), "null");
    // Adding the three counters checks in one go that neither command showed, focused or closed
    // the window.
    EXPECT_EQ(window->shown + window->focused + window->closed, 0);
    // Later calls are built from this member, so they now carry no window and are refused before
    // the body runs.
    window = nullptr;
    EXPECT_EQ(run("toggle_devtools").value, "The calling web view is not a window.");
}

TEST_F(CoreCommands, ClearingTheUndoHistoryWritesAnEmptyJournalInTheLauncherFolder) {
    EXPECT_EQ(run("clear_crash_fix_undo_history").json(), "null");
    const auto journal = core::minecraft_dir() / "ruvo" / "crash_fix_undo_v2.json";
    // The comparison covers the exact text, including the two-space indentation and the missing
    // final line break.
    EXPECT_EQ(test::TempDir::read(journal), "{\n  \"entries\": []\n}");
}

TEST(ClearCrashFixUndoHistory, ReplacesEvenAnUnreadableJournal) {
    test::TempDir temp;
    // This text cannot be parsed, so clearing succeeds only if it does not depend on reading the
    // old journal first.
    temp.write("ruvo/crash_fix_undo_v2.json", "{not json");
    ASSERT_TRUE(clear_crash_fix_undo_history_in(temp / "ruvo"));
    EXPECT_EQ(test::TempDir::read(temp / "ruvo/crash_fix_undo_v2.json"), "{\n  \"entries\": []\n}");
}

}  // namespace
}  // namespace ruvo::commands::testing
