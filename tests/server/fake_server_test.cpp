// The stand-in server and the game-protocol peers, spoken to as the launcher's tests will: a
// client library's status ping, the console, and a port another game server holds.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/fake_server.hpp"
#include "support/peers/game_peers.hpp"
#include "support/peers/piped_child.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

namespace ruvo::test {
namespace {

// The jar is named without a folder, so it is looked up from the folder the child runs in; dir
// must have been filled by lay_out_fake_server before this call. The heap is held between 32 and
// 64 MB, which keeps a run light.
PipedChild run_fake_server(const std::filesystem::path& dir) {
    return PipedChild({fake_server_java().string(), "-Xms32M", "-Xmx64M", "-jar", "server.jar", "nogui"}, dir);
}

// Tests here start a real Java process, so a machine without the JDK or the peers skips them
// instead of failing.
class FakeServerPeers : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp at once, so the peers are not asked for without a JDK, and
        // a skip here also keeps the test body from running.
        if (!have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
        RUVO_NEED_GAME_PEERS();
    }
    TempDir temp;
};

TEST_F(FakeServerPeers, AStatusPingGetsTheMotdAndTheConsoleStopsIt) {
    // The port is needed before the start because it goes into the laid-out folder, and the ping
    // later has to use the same one.
    const auto port = free_loopback_port();
    lay_out_fake_server(temp / "local", {.port = port, .motd = "RUVO Local Server"});
    auto server = run_fake_server(temp / "local");
    // The ping must wait for this line: sent earlier, it could find no listener and throw. ASSERT
    // is used because nothing below makes sense without a running server.
    ASSERT_TRUE(server.read_until(fake_server_ready_line, generous_deadline));

    const auto status = nlohmann::json::parse(ping_game_server("127.0.0.1", port));
    EXPECT_EQ(status["description"]["text"], "RUVO Local Server");
    // This test sets neither the version nor the player limit, so 1.20.1 and 8 are what an
    // unconfigured layout reports.
    EXPECT_EQ(status["version"]["name"], "1.20.1");
    EXPECT_EQ(status["players"]["max"], 8);

    // The line feed ends the command; the reply puts the words after "[Server]", which shows that
    // the console took the whole rest of the line.
    server.write("say hi there\n");
    EXPECT_TRUE(server.read_until("[Server thread/INFO]: [Server] hi there", generous_deadline));
    server.write("stop\n");
    EXPECT_EQ(server.wait(generous_deadline), 0);
}

TEST_F(FakeServerPeers, AnUnacceptedEulaEndsTheServerBeforeItListens) {
    const auto port = free_loopback_port();
    lay_out_fake_server(temp / "local", {.port = port, .eula_accepted = false});
    auto server = run_fake_server(temp / "local");
    EXPECT_TRUE(server.read_until("You need to agree to the EULA", generous_deadline));
    // The refusal exits with 0, just as a clean stop does, so the exit code cannot tell the two
    // apart; the printed line can.
    EXPECT_EQ(server.wait(generous_deadline), 0);
    // Pinging after the exit code is in means the process is gone, so an exception here cannot
    // come from a server still starting up.
    EXPECT_THROW(ping_game_server("127.0.0.1", port), std::runtime_error);
}

TEST_F(FakeServerPeers, APortHeldByAnotherGameServerFailsTheBindAndAnswersForTheHolder) {
    // Port 0 leaves the choice to the system, and held.port() gives the number chosen. The object
    // has to outlive the server's start, since the port is only taken while it exists.
    HeldGamePort held(0, "Somebody else");
    // The holder speaks the same status protocol, so an answer on the port does not prove that
    // one's own server is up; only the text tells them apart.
    EXPECT_EQ(nlohmann::json::parse(ping_game_server("127.0.0.1", held.port()))["description"]["text"],
              "Somebody else");

    lay_out_fake_server(temp / "local", {.port = held.port()});
    auto server = run_fake_server(temp / "local");
    EXPECT_TRUE(server.read_until("**** FAILED TO BIND TO PORT!", generous_deadline));
    // A failed bind exits with 1, unlike the refused EULA, which exits with 0.
    EXPECT_EQ(server.wait(generous_deadline), 1);
}

// The misbehaviours other tests lean on, each seen in the raw output.
TEST_F(FakeServerPeers, MisbehavioursShowInTheRawOutput) {
    const auto port = free_loopback_port();
    lay_out_fake_server(temp / "local",
                        {.port = port,
                         .behaviour = {.misbehaviours = {ServerMisbehaviour::crlf, ServerMisbehaviour::long_line,
                                                         ServerMisbehaviour::ignore_stop,
                                                         ServerMisbehaviour::stderr_lines}}});
    auto server = run_fake_server(temp / "local");
    ASSERT_TRUE(server.read_until(fake_server_ready_line, generous_deadline));
    // Rebuilds the long line the server prints. Each letter follows from the length so far: "long
    // line " has 10 characters, so the first one added is 'a' + 10, a 'k', and the loop ends at
    // exactly 5000 characters. A lost or doubled piece would shift the pattern.
    std::string long_line_text = "long line ";
    while (long_line_text.size() < 5000) long_line_text += static_cast<char>('a' + long_line_text.size() % 26);
    bool long_line = false;
    // Starts as true because each line has to keep it so, while the other two flags need just one
    // matching line.
    bool crlf = true;
    bool stderr_line = false;
    for (const auto& line : server.seen()) {
        // The reader leaves the carriage return on the line. Lines from stderr land in the same
        // list, so they have to end in one too.
        crlf = crlf && line.ends_with("\r");
        if (line.starts_with("long line ")) long_line = line == long_line_text + "\r";
        if (line.starts_with("SLF4J:")) stderr_line = true;
    }
    EXPECT_TRUE(long_line);
    EXPECT_TRUE(crlf);
    EXPECT_TRUE(stderr_line);

    // "list" follows "stop" in a single write. An answer to it proves that the server read past
    // the stop and kept running.
    server.write("stop\nlist\n");
    EXPECT_TRUE(server.read_until("There are 0 of a max of 20 players online", generous_deadline));
    // With no time to wait, the child cannot end by itself, and 128 + SIGKILL, or 137, is the
    // usual code for a process ended by signal 9. So running out of time here ends in a kill.
    EXPECT_EQ(server.wait(std::chrono::milliseconds(0)), 128 + SIGKILL);
}

TEST_F(FakeServerPeers, TheOtherMisbehavioursShowInTheRawOutputAndTheExitCode) {
    const auto port = free_loopback_port();
    lay_out_fake_server(temp / "local",
                        {.port = port,
                         .behaviour = {.misbehaviours = {ServerMisbehaviour::never_ready, ServerMisbehaviour::exit_3,
                                                         ServerMisbehaviour::invalid_utf8,
                                                         ServerMisbehaviour::print_environment}}});
    // Has to be set before the child starts, because a process gets its environment when it is
    // launched.
    ScopedEnv marker("RUVO_FAKE_SERVER_TEST_MARKER", "seen");
    auto server = run_fake_server(temp / "local");
    // With never_ready there is no ready line to wait for, so this earlier start-up line serves as
    // the sign of life.
    ASSERT_TRUE(server.read_until("Time elapsed: 1234 ms", generous_deadline));
    // Console answers come in order, so once "list" is answered the ready line would have been read.
    server.write("list\n");
    ASSERT_TRUE(server.read_until("There are 0 of a max of 20 players online", generous_deadline));
    bool environment = false;
    bool invalid_bytes = false;
    bool ready = false;
    for (const auto& line : server.seen()) {
        // Matches only the end of the line, leaving room for a log prefix before it.
        environment = environment || line.ends_with("env RUVO_FAKE_SERVER_TEST_MARKER=seen");
        // 0xff and 0xfe occur nowhere in UTF-8, and 0xe2 0x82 is a three-byte character cut short.
        // The whole line is compared, so a reader that replaced or dropped bytes would fail.
        invalid_bytes = invalid_bytes || line == "bad bytes: \xff\xfe\xe2\x82 end";
        ready = ready || line.find("Done (") != std::string::npos;
    }
    EXPECT_TRUE(environment);
    EXPECT_TRUE(invalid_bytes);
    EXPECT_FALSE(ready);

    server.write("stop\n");
    // The stop is obeyed this time, but exit_3 turns the code of an orderly end into 3.
    EXPECT_EQ(server.wait(generous_deadline), 3);
}

}  // namespace
}  // namespace ruvo::test
