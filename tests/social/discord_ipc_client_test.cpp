/*
 * Drives the Discord client against a FakeDiscord that listens on a socket in a temporary folder
 * and records the frames it receives. The first tests call the client directly: connect() sends
 * the handshake, and set_activity() and clear() then need that connection. The later ones put the
 * same client behind the presence channel and its thread, where commands are sent from the test
 * and worked off in order. There the recorded frames are the evidence, so a test either waits for
 * a number of frames or ends the thread before it reads them.
 */
#include "social/discord_ipc_client.hpp"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "social/discord_presence.hpp"
#include "support/fake_discord.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::social {
namespace {

using namespace std::chrono_literals;
using test::FakeDiscord;
namespace fs = std::filesystem;

class DiscordIpc : public test::TempDirTest {
protected:
    // With no folder given, joining the empty name changes nothing of note and the socket lies
    // directly in the temporary folder.
    fs::path socket_at(std::string_view folder = "") const { return (temp.path() / folder) / "discord-ipc-0"; }
    // The minute is an upper bound for slow machines; a test that passes does not wait for it
    // unless it provokes a time-out, and that one passes a shorter value.
    std::unique_ptr<RichPresenceClient> client(std::chrono::milliseconds timeout = 1min) const {
        return make_discord_ipc_client({.application_id = "1234", .socket_dirs = {temp.path()}, .io_timeout = timeout});
    }
    static nlohmann::json json_of(const FakeDiscord::Frame& frame) { return nlohmann::json::parse(frame.json); }
};

TEST_F(DiscordIpc, HandshakeAndActivitiesAreSentInDiscordsFraming) {
    FakeDiscord discord(socket_at());
    auto rpc = client();
    ASSERT_TRUE(rpc->connect());
    ASSERT_TRUE(rpc->set_activity({"In Launcher", ""}));
    ASSERT_TRUE(rpc->set_activity({"Minecraft 1.20.1", "Survival"}));
    ASSERT_TRUE(rpc->clear());

    const auto frames = discord.frames();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].raw, encode_discord_frame(DiscordOpcode::handshake, R"({"v":1,"client_id":"1234"})"));
    // The header is two 32-bit numbers, low byte first: opcode 0, then the payload length 0x1a,
    // which is 26, the length of the handshake JSON above. The explicit 8 is needed because the
    // text starts with a zero byte and would otherwise be read as empty.
    EXPECT_EQ(frames[0].raw.substr(0, 8), std::string("\0\0\0\0\x1a\0\0\0", 8));
    const auto pid = ::getpid();
    const auto first = json_of(frames[1]), second = json_of(frames[2]), cleared = json_of(frames[3]);
    EXPECT_EQ(frames[1].opcode, 1u);
    // The empty state is left out of the activity instead of being sent as "". The nonce differs
    // from call to call, so it is read back from the frame before the texts are compared.
    EXPECT_EQ(frames[1].json, fmt::format(R"({{"cmd":"SET_ACTIVITY","args":{{"pid":{},"activity":{{"details":"In Launcher"}}}},"nonce":"{}"}})",
                                          pid, first["nonce"].get<std::string>()));
    EXPECT_EQ(second["args"]["activity"], nlohmann::json({{"details", "Minecraft 1.20.1"}, {"state", "Survival"}}));
    // A clear carries the process id and no activity key at all; shown() below tells clears from
    // activities by that.
    EXPECT_EQ(cleared["args"], nlohmann::json({{"pid", pid}}));
    EXPECT_NE(first["nonce"], second["nonce"]);
    EXPECT_NE(second["nonce"], cleared["nonce"]);
}

// Each mode fails at its own stage: the refusal inside connect(), the error answer and the stall
// at the first activity after a good handshake.
TEST_F(DiscordIpc, ARefusalErrorOrStallFailsAndTheNextCallNeedsANewConnection) {
    struct Case {
        FakeDiscord::Mode mode;
        bool connects;
    };
    for (const auto& [mode, connects] : {Case{FakeDiscord::Mode::refuse_handshake, false},
                                         Case{FakeDiscord::Mode::answer_error, true},
                                         Case{FakeDiscord::Mode::stall, true}}) {
        // Made anew in each round at the same path, so a round starts with a listener in its own
        // mode and no earlier connection.
        FakeDiscord discord(socket_at(), mode);
        // The stall's failure is its time-out, so it is kept short; no other case reaches it.
        auto rpc = client(mode == FakeDiscord::Mode::stall ? 300ms : 1min);
        EXPECT_EQ(rpc->connect().has_value(), connects) << int(mode);
        if (!connects) continue;
        EXPECT_FALSE(rpc->set_activity({"In Launcher", ""})) << int(mode);
        if (mode == FakeDiscord::Mode::stall) {
            // There is no connect() between the two calls, so a client whose last exchange timed
            // out must fail again and not go on using the old connection.
            EXPECT_FALSE(rpc->set_activity({"In Launcher", ""}));
        }
    }
}

TEST_F(DiscordIpc, APingIsAnsweredWithItsOwnPayloadWhileWaitingForTheReply) {
    FakeDiscord discord(socket_at(), FakeDiscord::Mode::ping_first);
    auto rpc = client();
    ASSERT_TRUE(rpc->connect());
    ASSERT_TRUE(rpc->set_activity({"In Launcher", ""}));
    // Nothing replies to the ping's answer, so the return of set_activity() does not prove that it
    // has arrived; the test waits for the third frame, after the handshake and the activity.
    const auto frames = discord.wait_for_frames(3);
    ASSERT_EQ(frames.size(), 3u);
    // Opcode 4 is the pong of Discord's framing, and its payload must be the ping's own,
    // unchanged.
    EXPECT_EQ(frames[2].opcode, 4u);
    EXPECT_EQ(frames[2].json, R"({"ping":1})");
}

// No listener was created, so the folder that the client searches holds no socket.
TEST_F(DiscordIpc, NoDiscordFailsTheConnection) {
    EXPECT_FALSE(client()->connect());
}

TEST_F(DiscordIpc, TheSocketIsFoundUnderTheFlatpakFolderOfTheRuntimeFolder) {
    const test::ScopedEnvSet env{{"XDG_RUNTIME_DIR", temp.path().c_str()}};
    const auto dirs = discord_ipc_socket_dirs();
    ASSERT_GE(dirs.size(), 3u);
    EXPECT_EQ(dirs[0], temp.path());
    // The fake listens in the Flatpak folder alone, so connecting succeeds only if the client goes
    // on past the runtime folder, which comes first in the list and has no socket.
    FakeDiscord discord(socket_at("app/com.discordapp.Discord"));
    auto rpc = make_discord_ipc_client({.application_id = "1234", .socket_dirs = dirs});
    EXPECT_TRUE(rpc->connect());
    EXPECT_EQ(discord.connections(), 1);
}

// The real client, counting its connection attempts so a test knows the thread has got to one.
class CountedClient : public RichPresenceClient {
public:
    explicit CountedClient(std::unique_ptr<RichPresenceClient> inner) : inner_(std::move(inner)) {}
    // Counted after the inner call returns, and for failures too, so a count of n means that n
    // attempts are over and not merely begun.
    Result<void> connect() override {
        auto result = inner_->connect();
        {
            std::lock_guard lock(mutex_);
            ++connects_;
        }
        changed_.notify_all();
        return result;
    }
    Result<void> set_activity(const SetActivity& activity) override { return inner_->set_activity(activity); }
    Result<void> clear() override { return inner_->clear(); }
    Result<void> close() override { return inner_->close(); }
    void wait_for_connects(int count) {
        std::unique_lock lock(mutex_);
        // The wait is bounded and its outcome is not reported: if an attempt never comes, the test
        // goes on after a minute and its later checks decide.
        changed_.wait_for(lock, 1min, [&] { return connects_ >= count; });
    }

private:
    std::unique_ptr<RichPresenceClient> inner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int connects_ = 0;
};

// The presence thread over the real channel and the real client.
class DiscordPresenceThread : public DiscordIpc {
protected:
    // The channel is opened on the test's thread before the new one exists, so commands sent right
    // after start() have a place to go even if the thread has not run yet.
    void start() {
        auto receiver = open_presence_channel();
        ASSERT_NE(receiver, nullptr);
        // The receiver is moved into the lambda and on from there into the thread's loop; moving
        // it out of the capture is what needs mutable.
        thread_ = std::thread([this, receiver = std::move(receiver)]() mutable {
            run_presence_thread(*rpc_, std::move(receiver));
        });
    }
    // Shutdown queues behind the commands sent before it, so after the join all of them have been
    // handled. The join is also required: destroying a std::thread that is still joinable ends the
    // process.
    void finish() {
        send_presence_command(Shutdown{});
        thread_.join();
    }
    // Turns frames into short words, so that a whole session can be compared as one list.
    static std::vector<std::string> shown(const std::vector<FakeDiscord::Frame>& frames) {
        std::vector<std::string> lines;
        for (const auto& frame : frames) {
            const auto json = nlohmann::json::parse(frame.json);
            if (frame.opcode == 0) lines.push_back("handshake");
            else if (!json["args"].contains("activity")) lines.push_back("clear");
            else lines.push_back(json["args"]["activity"]["details"].get<std::string>());
        }
        return lines;
    }

    std::unique_ptr<CountedClient> rpc_ = std::make_unique<CountedClient>(client());
    std::thread thread_;
};

// The second call equals the first once its spaces are trimmed, so nothing is sent. The clear
// makes the client forget what was shown, and the same text then goes out again. The last "clear"
// comes from the shutdown.
TEST_F(DiscordPresenceThread, RepeatsAreSentOnceAndAgainAfterAClearAndShutdownClearsLast) {
    FakeDiscord discord(socket_at());
    start();
    send_discord_activity("In Launcher", "");
    send_discord_activity("  In Launcher ", " ");
    send_discord_activity("   ", "x");  // blank details: a clear
    send_discord_activity("In Launcher", "");
    finish();
    EXPECT_EQ(shown(discord.frames()),
              (std::vector<std::string>{"handshake", "In Launcher", "clear", "In Launcher", "clear"}));
}

TEST_F(DiscordPresenceThread, DiscordStartedLaterOrRestartedIsReachedByTheNextActivity) {
    start();
    send_presence_command(ClearActivity{});  // not connected: connects nothing
    send_discord_activity("Dropped", "");    // no Discord yet: dropped
    // Without this wait the fake below could start early enough to receive "Dropped", and the
    // expected frames would be off by one.
    rpc_->wait_for_connects(2);              // the thread's first attempt, then the activity's
    {
        FakeDiscord discord(socket_at());
        send_discord_activity("In Launcher", "");
        EXPECT_EQ(shown(discord.wait_for_frames(2)), (std::vector<std::string>{"handshake", "In Launcher"}));
        discord.drop_connection();
        // Two sends are needed: the first finds the dead connection and is lost with it, and the
        // second connects anew.
        send_discord_activity("Minecraft 1.20.1", "");  // fails on the dropped socket
        send_discord_activity("Minecraft 1.20.1", "");  // reconnects
        // The four frames are two sessions of two: handshake and "In Launcher", then handshake and
        // "Minecraft 1.20.1". The failed send between them leaves none.
        const auto frames = discord.wait_for_frames(4);
        EXPECT_EQ(shown(frames).back(), "Minecraft 1.20.1");
        EXPECT_EQ(discord.connections(), 2);
        EXPECT_EQ(shown(frames)[2], "handshake");
    }
    // The fake is gone by now, so this also shows that the thread ends when its last clear has no
    // Discord to reach.
    finish();
}

}  // namespace
}  // namespace ruvo::social
