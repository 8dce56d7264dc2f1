// One relay stream between a loopback local server and a data connection of the FakeRelay: the
// request, the bytes both ways, and every way the stream ends.

#include <boost/asio/strand.hpp>
#include <gtest/gtest.h>

#include "core/await_on.hpp"
#include "relay/relay_fixture.hpp"

namespace ruvo::relay {
namespace {

using namespace test_fixture;
using ruvo::test::FakeRelay;
using namespace std::chrono_literals;

// A stream task started by hand on a strand of its own, as the agent loop starts one.
class StreamRun {
public:
    // The task gets the receiving end of a new stop signal and this object keeps the sending end.
    // The strand runs the task's handlers one at a time, even when the runtime has several
    // threads. The constructor returns at once, so a test has to wait for the data connection
    // before it acts on it.
    StreamRun(const FakeRelay& relay, std::uint16_t local_port, std::string id, RelayTimes times = {}) {
        auto [sender, receiver] = core::make_stop_signal();
        stop_ = std::move(sender);
        const auto strand = asio::make_strand(core::runtime_executor());
        end_ = ruvo::test::start_on_runtime(
            core::await_on(strand, relay_stream_task(config_for(relay, local_port), std::move(id), std::move(receiver), times)));
    }
    // Stops the task and waits for it, so that it is over before the relay and the local server,
    // which the tests declare earlier, are destroyed. After outcome() has taken the result the
    // future is no longer valid, and waiting on it would be undefined.
    ~StreamRun() {
        stop_.send(true);
        if (end_.valid()) end_.wait();
    }
    void stop() { stop_.send(true); }
    // The wait has a limit, so a stream that does not end gives a failed comparison with "still
    // running" in place of a test that hangs here. Taking the result empties the future, so a
    // finished stream can be asked only once.
    std::string outcome() {
        if (end_.wait_for(ruvo::test::generous_deadline) != std::future_status::ready) return "still running";
        return relay_outcome(end_.get());
    }

private:
    core::StopSender stop_;
    std::future<Result<void>> end_;
};

// A local server that records whether its connection was ended by the other side.
struct WatchedServer {
    // Declared before the server, and the order matters: the flag exists before a server thread
    // can set it, and it is destroyed only after the server's destructor has joined those threads.
    std::atomic<bool> ended = false;
    LocalServer server{[this](tcp::socket& socket) {
        std::array<char, 4096> buffer{};
        boost::system::error_code error;
        while (!error) (void)socket.read_some(asio::buffer(buffer), error);
        // The bytes are thrown away. An orderly end and a reset both stop the loop, so the flag
        // says that the connection is over, not how it ended.
        ended = true;
    }};
};

TEST(RelayStreamTask, SendsTheDataMessageAndPipesBothWays) {
    FakeRelay relay(relay_options());
    LocalServer local(LocalServer::echo);
    // The fake hands out this id and expects a data connection that names it; a stream with an id
    // it never gave is refused.
    const std::string id = relay.request_stream();
    StreamRun run(relay, local.port(), id);
    const auto link = relay.wait_data(id);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(relay.first_texts().back(), relay.data_text(id));
    std::string sent;
    // The letters repeat after 26 chunks, so the first byte carries the chunk's number: chunks 0
    // and 26 are both full of 'A' but start with the bytes 0 and 26. A lost or swapped chunk thus
    // changes the text that is compared below.
    for (int i = 0; i < 64; ++i) {
        std::string chunk(relay_read_size, static_cast<char>('A' + i % 26));
        chunk[0] = static_cast<char>(i);
        sent += chunk;
        link->send_binary(std::move(chunk));
    }
    ASSERT_TRUE(link->wait_received(sent.size()));
    EXPECT_EQ(link->received(), sent);
    // TCP keeps no message borders, so the echo may come back in other pieces than it was sent.
    // Only the upper limit of a frame is checked here, not the number of frames.
    for (const auto& frame : link->frames()) EXPECT_LE(frame.size(), relay_read_size);
}

TEST(RelayStreamTask, OneReadOfTheLocalServerIsOneBinaryFrame) {
    FakeRelay relay(relay_options());
    LocalServer local([](tcp::socket& socket) {
        // Exactly one full read is written in one go, so the expected list holds a single frame; a
        // frame split in two would make the comparison fail although the bytes are the same.
        asio::write(socket, asio::buffer(std::string(relay_read_size, 'x')));
        std::array<char, 16> rest{};
        boost::system::error_code error;
        (void)socket.read_some(asio::buffer(rest), error);  // held open until the test ends
    });
    const std::string id = relay.request_stream();
    StreamRun run(relay, local.port(), id);
    const auto link = relay.wait_data(id);
    ASSERT_NE(link, nullptr);
    ASSERT_TRUE(link->wait_received(relay_read_size));
    EXPECT_EQ(link->frames(), std::vector<std::string>{std::string(relay_read_size, 'x')});
}

// Each case ends a running stream from another side. In both, the task reports success, the local
// connection is ended and the data connection is over.
TEST(RelayStreamTask, EndsCleanlyWithTheClosingSteps) {
    struct Case {
        const char* name;
        std::function<void(FakeRelay::DataLink&, StreamRun&)> end;
        bool close_frame;  // the relay gets one from the agent
    };
    const std::vector<Case> cases = {
        {"the stop signal", [](FakeRelay::DataLink&, StreamRun& run) { run.stop(); }, true},
        {"the relay's close", [](FakeRelay::DataLink& link, StreamRun&) { link.send_close(); }, false},
    };
    for (const auto& [name, end, close_frame] : cases) {
        FakeRelay relay(relay_options());
        WatchedServer local;
        const std::string id = relay.request_stream();
        StreamRun run(relay, local.server.port(), id);
        const auto link = relay.wait_data(id);
        // The stop or the close must hit a stream whose data connection is there, so the link is
        // awaited before the case acts.
        ASSERT_NE(link, nullptr) << name;
        end(*link, run);
        EXPECT_EQ(run.outcome(), "ok") << name;
        EXPECT_TRUE(ruvo::test::wait_until([&] { return local.ended.load(); })) << name;
        EXPECT_TRUE(link->wait_ended()) << name;
        // For the relay's own close nothing is asked about a frame in return: false means
        // unchecked, not forbidden.
        if (close_frame) {
            EXPECT_TRUE(link->got_close_frame()) << name;
        }
    }
}

TEST(RelayStreamTask, TheLocalServerClosingEndsTheStreamWithACloseFrame) {
    FakeRelay relay(relay_options());
    LocalServer local([](tcp::socket& socket) {
        asio::write(socket, asio::buffer(std::string("bye")));
        // Only the sending side is shut down, right after the bytes. The stream has to deliver
        // "bye" first and then treat the end of the local data as the end of the whole stream.
        socket.shutdown(tcp::socket::shutdown_send);
    });
    const std::string id = relay.request_stream();
    StreamRun run(relay, local.port(), id);
    const auto link = relay.wait_data(id);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(run.outcome(), "ok");
    // The link has to be over before its bytes are compared, so that nothing is still on its way.
    EXPECT_TRUE(link->wait_ended());
    EXPECT_TRUE(link->got_close_frame());
    EXPECT_EQ(link->received(), "bye");
}

TEST(RelayStreamTask, FailsOnFramesThatAreNoData) {
    struct Case {
        const char* name;
        std::function<void(FakeRelay::DataLink&)> send;
    };
    // Both frames arrive on a stream that was accepted, so the failure comes from the pumping and
    // not from the handshake. The text would be a valid control message, but after the handshake
    // only binary frames that hold bytes count as data.
    const std::vector<Case> cases = {
        {"an empty binary frame", [](FakeRelay::DataLink& link) { link.send_binary(""); }},
        {"a text frame", [](FakeRelay::DataLink& link) { link.send_text(R"({"type":"ready"})"); }},
    };
    for (const auto& [name, send] : cases) {
        FakeRelay relay(relay_options());
        WatchedServer local;
        const std::string id = relay.request_stream();
        StreamRun run(relay, local.server.port(), id);
        const auto link = relay.wait_data(id);
        ASSERT_NE(link, nullptr) << name;
        send(*link);
        EXPECT_EQ(run.outcome(), "Invalid data frame") << name;
        EXPECT_TRUE(link->wait_ended()) << name;
        EXPECT_FALSE(link->got_close_frame()) << name;  // dropped, not closed
        EXPECT_TRUE(ruvo::test::wait_until([&] { return local.ended.load(); })) << name;
    }
}

// The relay's first answer on the data connection is not ready. A ready of the wrong kind has a
// text of its own, while a ping and a close both count as a missing control message. The task
// connects to the local server before this, so that connection has to be ended as well.
TEST(RelayStreamTask, FailsBeforePumping) {
    struct Case {
        const char* name;
        FakeRelay::Answer answer;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"connect in place of ready", FakeRelay::Answer::connect, "Data request rejected"},
        {"a ping before ready", FakeRelay::Answer::ping_then_ready, "Expected bounded control message"},
        {"a close", FakeRelay::Answer::close, "Expected bounded control message"},
    };
    for (const auto& [name, answer, expected] : cases) {
        auto options = relay_options();
        options.data_answer = answer;
        FakeRelay relay(options);
        WatchedServer local;
        const std::string id = relay.request_stream();
        StreamRun run(relay, local.server.port(), id);
        EXPECT_EQ(run.outcome(), expected) << name;
        EXPECT_TRUE(ruvo::test::wait_until([&] { return local.ended.load(); })) << name;  // the local connection dropped
    }
}

TEST(RelayStreamTask, AnIdTheRelayNeverGaveIsRefused) {
    FakeRelay relay(relay_options());
    LocalServer local(LocalServer::echo);
    // The id is new and was not announced through request_stream, so the fake does not expect it.
    // The agent sees only that no ready comes, hence the same text as for a close.
    StreamRun run(relay, local.port(), FakeRelay::fresh_id());
    EXPECT_EQ(run.outcome(), "Expected bounded control message");
}

TEST(RelayStreamTask, NoLocalServerMeansNoDataConnection) {
    FakeRelay relay(relay_options());
    std::uint16_t closed_port = 0;
    {
        LocalServer gone(LocalServer::echo);
        closed_port = gone.port();
    }
    // The id is one the relay expects, which leaves the closed local port as the only cause. The
    // count of zero shows that the local server is dialled before the relay.
    StreamRun run(relay, closed_port, relay.request_stream());
    EXPECT_EQ(run.outcome(), "Connection refused (os error 111)");
    EXPECT_EQ(relay.connections(), 0u);
}

TEST(RelayStreamTask, AnIdleStreamIsCutEvenWhileTheRelayPings) {
    FakeRelay relay(relay_options());
    WatchedServer local;
    const std::string id = relay.request_stream();
    RelayTimes times;
    // Replaces the default idle limit, which the last test of this file waits out in full.
    times.idle = 300ms;
    StreamRun run(relay, local.server.port(), id, times);
    const auto link = relay.wait_data(id);
    ASSERT_NE(link, nullptr);
    for (int i = 0; i < 10; ++i) link->send_ping();
    EXPECT_EQ(run.outcome(), "Stream idle timeout");
}

TEST(RelayStreamTask, DataEitherWayKeepsTheStreamUp) {
    FakeRelay relay(relay_options());
    LocalServer local(LocalServer::echo);
    const std::string id = relay.request_stream();
    RelayTimes times;
    // One byte every 250 ms leaves about 750 ms to spare in each gap, so a slow machine does not
    // trip the limit. The 16 rounds take at least 4 s, which a timer that ran from the start of
    // the stream would not survive.
    times.idle = 1s;
    StreamRun run(relay, local.port(), id, times);
    const auto link = relay.wait_data(id);
    ASSERT_NE(link, nullptr);
    // Four idle limits long, a byte every quarter of one.
    for (std::size_t i = 1; i <= 16; ++i) {
        link->send_binary("x");
        // The echo sends each byte back, so after round i the relay has received i bytes in all,
        // and both directions have carried data in every round.
        ASSERT_TRUE(link->wait_received(i)) << i;
        std::this_thread::sleep_for(250ms);  // time has to pass here: the idle timer is under test
    }
    // A limit of zero only looks at the present state: the link must still be up before the test
    // itself stops the stream.
    EXPECT_FALSE(link->wait_ended(0ms));
    run.stop();
    EXPECT_EQ(run.outcome(), "ok");
}

TEST(RelayStreamTask, ASendThatCannotFinishInTimeFailsTheStream) {
    // Either side stops reading while the other floods it: the data connection when the fake
    // no longer reads it, the local connection when the local server does not.
    const auto flood = [](tcp::socket& socket) {
        // Writes 1 MiB at a time until the connection fails, so the sender does not run dry
        // however much the buffers in between take up.
        const std::string bytes(1 << 20, 'f');
        boost::system::error_code error;
        while (!error) asio::write(socket, asio::buffer(bytes), error);
    };
    struct Case {
        const char* name;
        // True when the fake reads the data connection. The local server then leaves its own
        // connection unread, so exactly one direction is stuck in each case.
        bool relay_reads;
    };
    const std::vector<Case> cases = {
        {"to the relay", false},
        {"to the local server", true},
    };
    RelayTimes times;
    // Only the limit on one send is shortened. The idle limit keeps its default, so it is not what
    // ends these streams.
    times.data_send = 300ms;
    for (const auto& [name, relay_reads] : cases) {
        auto options = relay_options();
        options.read_data = relay_reads;
        FakeRelay relay(options);
        std::promise<void> release;
        const std::shared_future<void> released = release.get_future().share();
        // When the relay reads, the local server does not: it holds the connection unread.
        LocalServer local([&](tcp::socket& socket) {
            if (!relay_reads) flood(socket);
            released.wait();
        });
        // Locals are destroyed in reverse order, so this guard releases the server's thread before
        // the LocalServer above joins it. Declared ahead of the server it would fire too late: the
        // destructor's shutdown of the sockets does not wake a thread that waits on the future,
        // and the join would hang.
        const std::unique_ptr<std::promise<void>, void (*)(std::promise<void>*)> release_at_end(
            &release, [](std::promise<void>* promise) { promise->set_value(); });  // also when an assertion leaves early
        const std::string id = relay.request_stream();
        StreamRun run(relay, local.port(), id, times);
        const auto link = relay.wait_data(id);
        ASSERT_NE(link, nullptr) << name;
        if (relay_reads) {
            // The frames pile up against a local connection that nobody reads, until one write of
            // the stream can no longer finish.
            for (int i = 0; i < 2000; ++i) link->send_binary(std::string(relay_read_size, 'r'));
        }
        // The expected text is the one for a timed-out operation, not "Stream idle timeout", so
        // the two limits stay distinguishable.
        EXPECT_EQ(run.outcome(), timed_out_text) << name;
    }
}

TEST(RelayStreamTask, IdleLimitHoldsWithTheRealTimes) {
    FakeRelay relay(relay_options());
    WatchedServer local;
    const std::string id = relay.request_stream();
    // Taken before the stream starts, so the measured span also covers the connecting and cannot
    // come out shorter than the idle time.
    const auto start = std::chrono::steady_clock::now();
    StreamRun run(relay, local.server.port(), id);
    ASSERT_NE(relay.wait_data(id), nullptr);
    // This test takes a minute or more, and outcome() gives up after generous_deadline, so that
    // deadline has to stay above the default idle limit.
    EXPECT_EQ(run.outcome(), "Stream idle timeout");
    EXPECT_GE(std::chrono::steady_clock::now() - start, 60s);
}

}  // namespace
}  // namespace ruvo::relay
