// Where the core HTTP server runs its work: quick routes on its own loops, other handlers on the
// runtime's workers, large bodies at a lower priority, and all of it ended with the runtime.

#include "core/http_server.hpp"

#include <atomic>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "core/http_server_client.hpp"
#include "core/runtime.hpp"

namespace ruvo::core::http_server {
namespace {

using test::get_request;
using test::post_request;
using test::RawClient;

// Binds to a free port and serves without an admission check. The caller owns the server, and
// dropping the pointer ends it unless detach() was called.
std::unique_ptr<Server> serving_on_loops(Router router) {
    auto server = Server::bind("127.0.0.1", 0);
    EXPECT_TRUE(server) << server.error();
    (*server)->serve(std::move(router));
    return std::move(*server);
}

TEST(HttpServerThreads, AHandlerThatWaitsHoldsUpNoQuickAnswerOnAnyConnection) {
    // `arrived` tells the test that the slow handler has started, and `release` keeps it there.
    // Both are declared before the server because its handler refers to them.
    std::latch arrived(1), release(1);
    Router router;
    router.get("/wait", [&](Request&) {
        arrived.count_down();
        release.wait();
        return text_response(200, "waited");
    });
    // Only this route is marked quick. "/wait" is not, so its wait must not take place on a loop
    // that also serves these polls.
    router.get("/poll", [](Request&) { return text_response(200, "cached"); }, {.quick = true});
    auto server = serving_on_loops(std::move(router));

    std::thread waiter([port = server->local_port()] {
        EXPECT_EQ(RawClient(port).exchange(get_request("/wait"))->body, "waited");
    });
    // From here on the slow handler is known to be waiting, so each answer below comes while it is
    // held.
    arrived.wait();
    // More connections than there are loops, so one of them shares the waiting one's loop.
    for (int i = 0; i < 8; ++i) {
        RawClient poller(server->local_port());
        for (int j = 0; j < 3; ++j) EXPECT_EQ(poller.exchange(get_request("/poll"))->body, "cached");
    }
    // The handler has to be released before the join, as the waiter returns only with its answer.
    release.count_down();
    waiter.join();
}

// The first servers of a process, bound at once from several threads (a launcher's start binds
// its own while a caller binds another): the loops start once and every server answers.
TEST(HttpServerThreads, TheFirstServersBoundAtOnceFromManyThreadsAllServe) {
    constexpr int binders = 8;
    std::latch start(binders);
    // The vector has its full size before the threads start, and each thread writes only its own
    // slot, so no lock is needed.
    std::vector<std::unique_ptr<Server>> servers(binders);
    std::vector<std::thread> threads;
    for (int i = 0; i < binders; ++i) {
        threads.emplace_back([&, i] {
            // The latch holds each thread until all eight are here, so that their binds fall as
            // close together as possible.
            start.arrive_and_wait();
            Router router;
            router.get("/who", [i](Request&) { return text_response(200, std::to_string(i)); });
            servers[i] = serving_on_loops(std::move(router));
        });
    }
    for (auto& thread : threads) thread.join();
    for (int i = 0; i < binders; ++i) {
        ASSERT_TRUE(servers[i]);
        // Each router answers with its own index, so a port that led to another thread's server
        // would show.
        EXPECT_EQ(RawClient(servers[i]->local_port()).exchange(get_request("/who"))->body, std::to_string(i));
    }
}

// On Linux the niceness belongs to the thread, and 0 means the calling one, so a handler that
// calls this reads the value of the thread it runs on.
int own_niceness() { return ::getpriority(PRIO_PROCESS, 0); }

TEST(HttpServerThreads, OnlyAHandlerOfALargeBodyRunsAtALowerPriority) {
    std::atomic<int> seen{0};
    auto server = serving_on_loops(Router().post("/in", [&](Request& request) {
        seen = own_niceness();
        return text_response(200, std::to_string(request.body.size()));
    }));
    // The test's own thread gives the normal value to compare with. A higher niceness is a lower
    // priority, hence EXPECT_GT below.
    const int ours = own_niceness();
    // The border lies just above 64 KiB: a body of 65536 bytes still runs at normal priority, one
    // of 65537 does not.
    const struct {
        std::size_t bytes;
        bool lower;
    } cases[] = {{100, false}, {64 * 1024, false}, {64 * 1024 + 1, true}, {2 * 1024 * 1024, true}};
    RawClient client(server->local_port());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const auto answer = client.exchange(post_request("/in", std::string(c.bytes, 'x')));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->body, std::to_string(c.bytes));
        if (c.lower) EXPECT_GT(seen.load(), ours);
        else EXPECT_EQ(seen.load(), ours);
    }
}

// The test stops the runtime of the whole process. Starting it again in TearDown leaves it running
// for the tests that follow, even if an assertion ends this one early.
class HttpServerRuntimeEnd : public ::testing::Test {
protected:
    void SetUp() override { start_runtime(); }
    void TearDown() override { start_runtime(); }
};

TEST_F(HttpServerRuntimeEnd, TheRuntimesStopEndsADetachedServerItsConnectionsAndFreesThePort) {
    // The only strong reference moves into the route's handler, so the weak one expires exactly
    // when the router is destroyed.
    auto held_by_router = std::make_shared<int>(0);
    const std::weak_ptr<int> router_alive = held_by_router;
    std::uint16_t port = 0;
    std::unique_ptr<RawClient> open;
    {
        auto server = serving_on_loops(Router().get("/a", [held = std::move(held_by_router)](Request&) {
            return text_response(200, "a");
        }));
        port = server->local_port();
        // After this the server no longer ends with the pointer, which goes away at the end of the
        // block.
        server->detach();
        open = std::make_unique<RawClient>(port);
        ASSERT_EQ(open->exchange(get_request("/a"))->body, "a");
    }
    EXPECT_FALSE(router_alive.expired());

    // The client's connection is still open at this point, so the stop has to end it as well as
    // the server.
    EXPECT_TRUE(stop_runtime().still_running.empty());
    EXPECT_TRUE(router_alive.expired());
    EXPECT_TRUE(open->closed_by_server());
    // Binding needs a running runtime again. That it succeeds on the same port shows the detached
    // server has given it up.
    start_runtime();
    EXPECT_TRUE(Server::bind("127.0.0.1", port));
}

}  // namespace
}  // namespace ruvo::core::http_server
