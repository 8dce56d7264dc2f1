// The agent loop against a loopback FakeRelay: heartbeats, the relay's control texts, the stream
// limit, and how the loop ends. Times are shrunk where a test waits for one to pass.

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>

#include "relay/relay_fixture.hpp"

namespace ruvo::relay {
namespace {

using namespace test_fixture;
using ruvo::test::FakeRelay;
using namespace std::chrono_literals;

// The id goes in without escaping, so it must hold no quote or backslash. The frame around it
// takes 26 bytes, so a 64-character id gives a text of 90 bytes.
std::string connect_text(const std::string& id) { return R"({"type":"connect","id":")" + id + R"("})"; }

// A control text of exactly `size` bytes: a "connect" padded with white space.
std::string padded_connect(const std::string& id, std::size_t size) {
    std::string text = connect_text(id);
    // `size` must be at least the length of the bare text: the subtraction is unsigned and would
    // wrap to a huge count. With a 64-character id and a size of 2049 it adds 1959 spaces. JSON
    // allows white space after the object, so the padding changes the length and not the meaning.
    text.append(size - text.size(), ' ');
    return text;
}

// A registered agent between an echo server and the fake relay. The member order matters: the
// agent's configuration needs the running relay and the local port, so both are declared before
// it. Destruction runs the other way, so the agent goes while its two peers still exist.
struct AgentAtRelay {
    explicit AgentAtRelay(FakeRelay::Options options = relay_options(), RelayTimes times = {})
        : relay(std::move(options)), agent(config_for(relay, local.port()), times) {
        // Kept as a flag because gtest's ASSERT macros return from the function and cannot be used
        // in a constructor. Each test that uses this struct asserts it first.
        registered = relay.wait_registered();
    }
    LocalServer local{LocalServer::echo};
    FakeRelay relay;
    RunningAgent agent;
    bool registered = false;
};

TEST(RelayAgentLoop, PingsAtOnceAndThenAtEachHeartbeat) {
    RelayTimes times;
    times.heartbeat = 50ms;
    AgentAtRelay at(relay_options(), times);
    ASSERT_TRUE(at.registered);
    EXPECT_TRUE(at.relay.wait_control_pings(1));
    // One ping at once and three more at 50 ms steps, so the fourth is due after about 150 ms.
    EXPECT_TRUE(at.relay.wait_control_pings(4));  // kept alive: the fake answers each
    // A limit of 0 ms makes this a look at the present state: the loop must still be running.
    EXPECT_FALSE(at.agent.ended_within(0ms));
}

TEST(RelayAgentLoop, FirstPingGoesOutBeforeTheFirstHeartbeatInterval) {
    AgentAtRelay at;  // real times: the next ping would be 10 s away
    ASSERT_TRUE(at.registered);
    // The limit lies below the heartbeat interval, so a ping seen within it cannot be the one the
    // interval brings.
    EXPECT_TRUE(at.relay.wait_control_pings(1, 5s));
}

TEST(RelayAgentLoop, FailsOnControlFramesItCannotServe) {
    // A valid id, so that the cases using it can fail only for their size or frame type.
    const std::string id(64, 'a');
    struct Case {
        const char* name;
        // Some of these lambdas capture `id` by reference, which holds because `id` and the cases
        // live in the same test body.
        std::function<void(FakeRelay&)> send;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"a second ready", [](FakeRelay& r) { r.send_control_text(R"({"type":"ready"})"); }, "Unexpected relay message"},
        {"63 characters", [](FakeRelay& r) { r.send_control_text(connect_text(std::string(63, 'a'))); }, "Invalid connection ID"},
        {"a character beyond hex", [](FakeRelay& r) { r.send_control_text(connect_text(std::string(63, 'a') + "g")); },
         "Invalid connection ID"},
        {"2049 bytes", [&](FakeRelay& r) { r.send_control_text(padded_connect(id, 2049)); }, "Invalid relay control frame"},
        {"an unreadable text", [](FakeRelay& r) { r.send_control_text(R"({"type":"connect","id":"x","more":1})"); },
         "unknown field `more`"},
        {"a binary frame", [&](FakeRelay& r) { r.send_control_binary(connect_text(id)); }, "Invalid relay control frame"},
        {"a text beyond the message limit", [&](FakeRelay& r) { r.send_control_text(padded_connect(id, 20000)); },
         "Invalid relay control frame"},
        {"the relay closes", [](FakeRelay& r) { r.close_control(); }, "Relay disconnected"},
    };
    // Every case ends the loop it is sent to, so each one gets a fresh relay and agent.
    for (const auto& [name, send, expected] : cases) {
        AgentAtRelay at;
        ASSERT_TRUE(at.registered) << name;
        send(at.relay);
        ASSERT_TRUE(at.agent.ended_within(ruvo::test::generous_deadline)) << name;
        // Only the start is compared, which leaves room for a message that carries more detail
        // after the expected words.
        EXPECT_TRUE(at.agent.outcome().starts_with(expected)) << name;
    }
}

TEST(RelayAgentLoop, StartsAStreamForAValidConnectAndKeepsServing) {
    struct Case {
        const char* name;
        std::string id;
        std::size_t size;  // of the control text; 0: as it is
    };
    // The second case is the largest text accepted: 2048 bytes start a stream here, while 2049 end
    // the loop in the test above.
    const std::vector<Case> cases = {
        {"upper-case hex", std::string(64, 'F'), 0},
        {"a text of exactly 2048 bytes", std::string(32, 'a') + std::string(32, '9'), 2048},
    };
    RelayTimes times;
    times.closing_step = 50ms;  // the unpaired stream waits for "ready" until it is aborted
    for (const auto& [name, id, size] : cases) {
        AgentAtRelay at(relay_options(), times);
        ASSERT_TRUE(at.registered) << name;
        at.relay.pair_data(id);  // the fake knows the id; a stream gets "ready" only with a partner
        // Size 0 must not reach `padded_connect`, where taking the text's length from it would
        // wrap.
        at.relay.send_control_text(size == 0 ? connect_text(id) : padded_connect(id, size));
        EXPECT_TRUE(ruvo::test::wait_until([&] { return at.relay.data_connections() == 1; })) << name;
        // Read after the wait, so the newest entry is the data connection's and not one from
        // before it.
        const auto texts = at.relay.first_texts();
        EXPECT_EQ(texts.back(), at.relay.data_text(id)) << name;  // the id as received, case kept
        EXPECT_FALSE(at.agent.ended_within(0ms)) << name;
    }
}

TEST(RelayAgentLoop, ServesAtMostEightStreamsAndDropsTheNinthRequest) {
    AgentAtRelay at;
    ASSERT_TRUE(at.registered);
    std::vector<std::string> ids;
    for (int i = 0; i < 9; ++i) ids.push_back(at.relay.request_stream());
    std::vector<std::shared_ptr<FakeRelay::DataLink>> links;
    for (int i = 0; i < 8; ++i) {
        // Waiting for each link in turn makes sure that all eight places are taken before one is
        // given up.
        links.push_back(at.relay.wait_data(ids[i]));
        ASSERT_NE(links.back(), nullptr) << i;
    }
    // The ninth got nothing; once a stream has ended and been collected, a request is served
    // again (a request the loop sees before it collected the stream is dropped as well). Every
    // request asked so far may be the one served: on a busy machine a served one can take longer
    // than the short look, and the requests after it are then dropped.
    links[0]->send_close();
    ASSERT_TRUE(links[0]->wait_ended());
    std::shared_ptr<FakeRelay::DataLink> later;
    std::vector<std::string> asked;
    ASSERT_TRUE(ruvo::test::wait_until([&] {
        // Each round adds a new request, because a request that was dropped is not kept for later.
        asked.push_back(at.relay.request_stream());
        for (const auto& id : asked) {
            // Only the newest id gets a real wait. The older ones get a look of 0 ms, so a round's
            // waiting stays near 100 ms however many ids have piled up.
            if ((later = at.relay.wait_data(id, id == asked.back() ? 100ms : 0ms))) return true;
        }
        return false;
    }));
    // The freed place must not revive the ninth request.
    EXPECT_EQ(at.relay.wait_data(ids[8], 0ms), nullptr);
    // Starts at 1 because link 0 was closed above; the other seven must have outlived it.
    for (std::size_t i = 1; i < links.size(); ++i) EXPECT_FALSE(links[i]->wait_ended(0ms)) << i;
}

TEST(RelayAgentLoop, StopEndsCleanlyWithTheStreamsAndACloseFrame) {
    AgentAtRelay at;
    ASSERT_TRUE(at.registered);
    const auto link = at.relay.wait_data(at.relay.request_stream());
    ASSERT_NE(link, nullptr);
    // The stream is still open here, so the stop has to wind down both it and the control
    // connection.
    at.agent.stop();
    ASSERT_TRUE(at.agent.ended_within(ruvo::test::generous_deadline));
    EXPECT_EQ(at.agent.outcome(), "ok");
    EXPECT_TRUE(link->wait_ended());
    EXPECT_TRUE(link->got_close_frame());  // the stream's own closing steps
    EXPECT_TRUE(at.relay.wait_control_ended());
    EXPECT_TRUE(at.relay.control_got_close_frame());
}

TEST(RelayAgentLoop, TheRelayClosingAbortsTheRunningStreams) {
    AgentAtRelay at;
    ASSERT_TRUE(at.registered);
    const auto link = at.relay.wait_data(at.relay.request_stream());
    ASSERT_NE(link, nullptr);
    at.relay.close_control();
    ASSERT_TRUE(at.agent.ended_within(ruvo::test::generous_deadline));
    // A relay that goes away is reported as an error, unlike the "ok" of a requested stop.
    EXPECT_EQ(at.agent.outcome(), "Relay disconnected");
    EXPECT_TRUE(link->wait_ended());
    EXPECT_FALSE(link->got_close_frame());  // aborted, not closed
}

TEST(RelayAgentLoop, DroppedFromOutsideItLeavesWithoutClosingSteps) {
    FakeRelay relay(relay_options());
    LocalServer local(LocalServer::echo);
    auto [stop, stopped] = core::make_stop_signal();
    auto [drop, dropped] = core::make_stop_signal();
    // The lambda captures nothing and takes its arguments by value, so they live in the coroutine
    // frame. Captures would belong to the lambda object, which may be gone before the coroutine
    // ends.
    auto serve_until_dropped = [](RelayConfig config, core::StopReceiver stop_receiver,
                                  core::StopReceiver drop_receiver) -> asio::awaitable<std::string> {
        using namespace asio::experimental::awaitable_operators;
        auto control = co_await register_with_relay(config);
        // A failed registration returns its own text, which then fails the comparison with
        // "dropped".
        if (!control) co_return control.error();
        // The `||` operator cancels the side that loses. Index 1 is the drop signal, so sending it
        // cancels the agent loop in the middle of its work. `stop` is never sent, so it cannot be
        // what ends the loop.
        auto raced = co_await (relay_agent_loop(std::move(*control), config, stop_receiver) || drop_receiver.stopped());
        co_return raced.index() == 1 ? "dropped" : "ended";
    };
    auto end = ruvo::test::start_on_runtime(serve_until_dropped(config_for(relay, local.port()), stopped, dropped));
    ASSERT_TRUE(relay.wait_registered());
    const auto link = relay.wait_data(relay.request_stream());
    ASSERT_NE(link, nullptr);
    drop.send(true);
    ASSERT_EQ(end.wait_for(ruvo::test::generous_deadline), std::future_status::ready);
    EXPECT_EQ(end.get(), "dropped");
    EXPECT_TRUE(relay.wait_control_ended());
    EXPECT_FALSE(relay.control_got_close_frame());
    EXPECT_TRUE(link->wait_ended());
    EXPECT_FALSE(link->got_close_frame());
}

TEST(RelayAgentLoop, ASilentPlayerIsCutWhileTheSessionGoesOn) {
    RelayTimes times;
    times.idle = 300ms;
    AgentAtRelay at(relay_options(), times);
    ASSERT_TRUE(at.registered);
    asio::io_context io;
    tcp::socket player(io);
    player.connect(tcp::endpoint(asio::ip::address_v4::loopback(), at.relay.player_port()));
    const timeval bound{.tv_sec = 60, .tv_usec = 0};  // a stream that is never cut fails the test, not hangs it
    ::setsockopt(player.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    std::array<char, 16> nothing{};
    boost::system::error_code error;
    (void)player.read_some(asio::buffer(nothing), error);  // ends once the stream was cut
    // An end of stream means that the player's connection was closed in order; a reset would give
    // another error.
    EXPECT_EQ(error, asio::error::eof);
    // Shows that the player did get a stream, so the cut was not a player refused before one
    // existed.
    EXPECT_EQ(at.relay.data_connections(), 1u);
    EXPECT_FALSE(at.agent.ended_within(0ms));
}

TEST(RelayAgentLoop, ExpiresWithoutPongs) {
    auto options = relay_options();
    options.answer_pings = false;
    RelayTimes times;
    times.heartbeat = 20ms;
    times.heartbeat_expiry = 100ms;
    AgentAtRelay at(options, times);
    ASSERT_TRUE(at.registered);
    ASSERT_TRUE(at.agent.ended_within(ruvo::test::generous_deadline));
    EXPECT_EQ(at.agent.outcome(), "Relay heartbeat expired");
}

TEST(RelayAgentLoop, ExpiresAfterThirtyToFortySecondsWithTheRealTimes) {
    auto options = relay_options();
    options.answer_pings = false;
    // Taken before the agent exists, so the measured time includes the registration.
    const auto start = std::chrono::steady_clock::now();
    AgentAtRelay at(options);
    ASSERT_TRUE(at.registered);
    // Wider than the upper bound below, so an expiry that is somewhat late fails on the measured
    // time and not on this wait.
    ASSERT_TRUE(at.agent.ended_within(90s));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(at.agent.outcome(), "Relay heartbeat expired");
    EXPECT_GE(took, 30s);
    EXPECT_LT(took, 45s);  // the heartbeat at 40 s, with room for a busy machine
}

TEST(RelayAgentLoop, RelayPingsAreAnsweredButDoNotCountAsPongs) {
    auto options = relay_options();
    options.answer_pings = false;
    RelayTimes times;
    times.heartbeat = 20ms;
    times.heartbeat_expiry = 200ms;
    AgentAtRelay at(options, times);
    ASSERT_TRUE(at.registered);
    // `ended_within` doubles as the 10 ms pause between pings. Twenty rounds cover about the 200
    // ms of the expiry, and the loop leaves early once the agent has ended.
    for (int i = 0; i < 20 && !at.agent.ended_within(10ms); ++i) at.relay.send_control_ping();
    ASSERT_TRUE(at.agent.ended_within(ruvo::test::generous_deadline));
    EXPECT_EQ(at.agent.outcome(), "Relay heartbeat expired");
}

}  // namespace
}  // namespace ruvo::relay

namespace ruvo::relay {
namespace {

using namespace test_fixture;
using ruvo::test::FakeRelay;

// The inner block destroys the agent and the relay before the captured output is read, so whatever
// they print while shutting down is searched too.
TEST(RelayAccessToken, NeverReachesStandardOutputOrError) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    {
        // A session with a stream and a failure, then a refused registration.
        FakeRelay relay(relay_options());
        LocalServer local(LocalServer::echo);
        RunningAgent agent(config_for(relay, local.port()));
        ASSERT_TRUE(relay.wait_registered());
        const auto link = relay.wait_data(relay.request_stream());
        ASSERT_NE(link, nullptr);
        link->send_binary("ping");
        // Four bytes are "ping" coming back from the echo server, so data has passed through the
        // agent in both directions.
        ASSERT_TRUE(link->wait_received(4));
        relay.send_control_text(R"({"type":"ready"})");
        EXPECT_EQ(agent.outcome(), "Unexpected relay message");
        auto refused = config_for(relay, local.port());
        // Well formed but not the token the relay expects, so the attempt fails at registration.
        // It is a second token to search for below.
        refused.token = std::string(64, 'e');
        EXPECT_FALSE(ruvo::test::run_on_runtime(register_with_relay(refused)).has_value());
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    for (const std::string& token : {access_token, std::string(64, 'e')}) {
        EXPECT_EQ(out.find(token), std::string::npos);
        EXPECT_EQ(err.find(token), std::string::npos);
    }
}

}  // namespace
}  // namespace ruvo::relay
