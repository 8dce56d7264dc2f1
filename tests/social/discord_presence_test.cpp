#include "social/discord_presence.hpp"

#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace ruvo::social {
namespace {

using namespace std::chrono_literals;

// Records what reached "Discord". Each operation answers from its script in order, and
// succeeds once its script is used up.
class ScriptedClient : public RichPresenceClient {
public:
    std::deque<bool> connects, activities, clears;
    std::vector<std::string> calls;

    Result<void> connect() override { return answer("connect", connects); }
    Result<void> set_activity(const SetActivity& activity) override {
        return answer(fmt::format("activity {}|{}", activity.details, activity.state), activities);
    }
    Result<void> clear() override { return answer("clear", clears); }
    Result<void> close() override {
        calls.push_back("close");
        return {};
    }

private:
    Result<void> answer(std::string call, std::deque<bool>& script) {
        calls.push_back(std::move(call));
        bool ok = true;
        if (!script.empty()) {
            ok = script.front();
            script.pop_front();
        }
        if (!ok) return fail("refused");
        return {};
    }
};

// Runs the presence thread over the real channel: sends `commands`, then Shutdown, and waits
// for the thread to end.
void run(ScriptedClient& client, const std::vector<PresenceCommand>& commands) {
    auto receiver = open_presence_channel();
    ASSERT_NE(receiver, nullptr);
    std::thread presence(run_presence_thread, std::ref(client), std::move(receiver));
    for (const auto& command : commands) send_presence_command(command);
    send_presence_command(Shutdown{});
    presence.join();
}

using Calls = std::vector<std::string>;

TEST(PresenceThread, SendsEachNewActivityOnceAndAgainAfterAClear) {
    ScriptedClient client;
    run(client, {SetActivity{"In Launcher", ""}, SetActivity{"In Launcher", ""}, SetActivity{"Minecraft 1.20.1", ""},
                 ClearActivity{}, SetActivity{"Minecraft 1.20.1", ""}});
    EXPECT_EQ(client.calls, (Calls{"connect", "activity In Launcher|", "activity Minecraft 1.20.1|", "clear",
                                   "activity Minecraft 1.20.1|", "clear", "close"}));
}

TEST(PresenceThread, HidingClearsAndDropsActivitiesUntilTheNextOneAfterShowing) {
    ScriptedClient client;
    run(client, {SetActivity{"In Launcher", ""}, SetHidden{true}, SetActivity{"Minecraft 1.21", ""}, SetHidden{false},
                 SetActivity{"In Launcher", ""}});
    EXPECT_EQ(client.calls,
              (Calls{"connect", "activity In Launcher|", "clear", "activity In Launcher|", "clear", "close"}));
}

TEST(PresenceThread, WithoutDiscordClearsReachNothingAndActivitiesAreDropped) {
    ScriptedClient client;
    client.connects = {false, false};
    run(client, {ClearActivity{}, SetHidden{true}, SetHidden{false}, SetActivity{"In Launcher", ""}});
    // Shutdown while not connected neither clears nor closes.
    EXPECT_EQ(client.calls, (Calls{"connect", "connect"}));
}

TEST(PresenceThread, ConnectsOnTheNextActivityOnceDiscordIsThere) {
    ScriptedClient client;
    client.connects = {false, false, true};
    run(client, {SetActivity{"In Launcher", "idle"}, ClearActivity{}, SetActivity{"In Launcher", "idle"}});
    EXPECT_EQ(client.calls, (Calls{"connect", "connect", "connect", "activity In Launcher|idle", "clear", "close"}));
}

TEST(PresenceThread, AFailedSendLosesTheConnectionAndKeepsTheLastActivity) {
    ScriptedClient client;
    client.activities = {true, false};
    run(client, {SetActivity{"In Launcher", ""}, SetActivity{"Minecraft 1.21", ""}, SetActivity{"In Launcher", ""},
                 SetActivity{"Minecraft 1.21", ""}});
    // The failed send left "In Launcher" as the last one shown, so its repeat is dropped.
    EXPECT_EQ(client.calls, (Calls{"connect", "activity In Launcher|", "activity Minecraft 1.21|", "connect",
                                   "activity Minecraft 1.21|", "clear", "close"}));
}

TEST(PresenceThread, AFailedClearKeepsTheConnection) {
    ScriptedClient client;
    client.clears = {false};
    run(client, {SetActivity{"In Launcher", ""}, ClearActivity{}, SetActivity{"In Launcher", ""}});
    EXPECT_EQ(client.calls,
              (Calls{"connect", "activity In Launcher|", "clear", "activity In Launcher|", "clear", "close"}));
}

TEST(PresenceThread, ClosesTheChannelWhenItEnds) {
    ScriptedClient client;
    run(client, {});
    send_presence_command(SetActivity{"dropped", ""});
    auto reopened = open_presence_channel();
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->receive(0ms), std::nullopt);
}

TEST(StartDiscordPresence, WithoutAnApplicationIdSaysSoAndStartsNothing) {
    for (const char* id : {static_cast<const char*>(nullptr), "", " \t "}) {
        test::ScopedEnv env("DISCORD_APPLICATION_ID", id);
        ::testing::internal::CaptureStderr();
        start_discord_presence();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), fmt::format("{}\n", presence_disabled_text));
        EXPECT_NE(open_presence_channel(), nullptr);
    }
}

// The start is once per process; CTest runs each case in a process of its own.
TEST(StartDiscordPresence, StartsOneThreadThatEndsOnShutdown) {
    test::ScopedEnv env("DISCORD_APPLICATION_ID", " 1234567890123456789\n");
    EXPECT_EQ(discord_application_id(), "1234567890123456789");
    start_discord_presence();
    EXPECT_EQ(open_presence_channel(), nullptr);  // the thread holds the channel
    start_discord_presence();

    send_presence_command(Shutdown{});
    // Nothing connects in this build, so the thread ends without talking to anyone and the
    // channel opens again; a second thread would have kept it.
    std::unique_ptr<PresenceReceiver> reopened;
    for (int tries = 0; !reopened && tries < 30'000; ++tries) {
        std::this_thread::sleep_for(1ms);
        reopened = open_presence_channel();
    }
    EXPECT_NE(reopened, nullptr);
}

}  // namespace
}  // namespace ruvo::social
