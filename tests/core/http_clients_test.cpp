// The launcher's two clients: their exact settings, the User-Agent rule, and the shared client
// used from many threads at once.

#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/http/clients.hpp"
#include "core/http/user_agent.hpp"
#include "support/fake_http_server.hpp"

namespace ruvo::core::http {
namespace {

using namespace std::chrono_literals;
using test::FakeHttpServer;

// Pins down the two ready-made clients: the shared one, a single object for the whole process, and
// the download one, built anew on each call. Settings are compared as whole structs, so changing
// one value in the clients means changing it here too. The later tests look at behaviour instead:
// which User-Agent reaches the server, and whether threads can use the shared client together
// without mixing up answers.
TEST(HttpClients, HaveExactlyTheirSettings) {
    EXPECT_EQ(shared_http_client().settings(), (ClientSettings{.connect_timeout = 20s,
                                                               .read_timeout = 45s,
                                                               .overall_timeout = std::nullopt,
                                                               .max_idle_per_host = 32,
                                                               .tcp_nodelay = true,
                                                               .follow_redirects = 10,
                                                               .user_agent = ""}));
    EXPECT_EQ(download_http_client().value().settings(),
              (ClientSettings{.connect_timeout = 15s,
                              .read_timeout = std::nullopt,
                              .overall_timeout = 180s,
                              .max_idle_per_host = ClientSettings{}.max_idle_per_host,
                              .tcp_nodelay = true,
                              .follow_redirects = std::nullopt,
                              .user_agent = "RUDOVevuzeva/0.1 (https://ruvo.example)"}));
}

TEST(HttpClients, NameTheProductInTheirUserAgents) {
    EXPECT_EQ(public_user_agent(), "RUVO/0.19.3 (https://ruvo.example)");
    EXPECT_EQ(download_user_agent(), "RUDOVevuzeva/0.1 (https://ruvo.example)");
}

TEST(HttpClients, SendAUserAgentOnlyAsTheirRuleSays) {
    FakeHttpServer server;
    server.route("GET", "/", {.body = "ok"});
    struct Case {
        const char* name;
        HttpClient client;
        Headers headers;
        // Empty means that the header must be absent from the request, which is different from
        // being present without a value.
        std::optional<std::string> sent;
    };
    // The cases cover both sources of the header. The shared client sends one only when the caller
    // supplies it, and the download client adds its own even when the caller has set other
    // headers.
    const Case cases[] = {
        {"shared, none set", shared_http_client(), {}, std::nullopt},
        {"shared, public set", shared_http_client(), {{"User-Agent", public_user_agent()}}, public_user_agent()},
        {"download, none set", download_http_client().value(), {}, download_user_agent()},
        {"download, other headers set", download_http_client().value(), {{"Accept", "*/*"}}, download_user_agent()},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.client.send({.url = server.url("/"), .headers = c.headers})) << c.name;
        // Requests go out one after another, so the last one recorded belongs to the current case.
        EXPECT_EQ(server.requests().back().headers.get("user-agent"), c.sent) << c.name;
    }
}

TEST(HttpClients, TheSharedClientIsBuiltOnceForEveryThread) {
    // The size is fixed before any thread starts, so the references to the slots stay valid and
    // each thread writes only its own.
    std::vector<const HttpClient*> seen(8);
    {
        // The inner block matters: jthread joins in its destructor, so the slots have been filled
        // by the time they are compared below.
        std::vector<std::jthread> threads;
        for (auto& slot : seen) threads.emplace_back([&slot] { slot = &shared_http_client(); });
    }
    EXPECT_EQ(std::set<const HttpClient*>(seen.begin(), seen.end()).size(), 1u);
    // A download client is new on every call: its own settings object, its own pool.
    EXPECT_NE(&download_http_client().value().settings(), &download_http_client().value().settings());
}

TEST(HttpClients, TheSharedClientServesManyThreadsAtOnce) {
    FakeHttpServer server;
    // Echoing the target lets a thread recognise an answer meant for another request, and the 5 ms
    // delay makes requests from different threads overlap.
    server.route("GET", "/echo", [](const test::RecordedRequest& request) {
        return test::FakeResponse{.body = request.target, .delay = 5ms};
    });
    constexpr int threads = 8;
    constexpr int each = 25;
    // One string per thread lets the workers note failures without a lock. They are read only
    // after the block below has joined the threads.
    std::vector<std::string> problems(threads);
    {
        std::vector<std::jthread> workers;
        for (int t = 0; t < threads; ++t) {
            // The thread number is captured by value because the loop changes it while earlier
            // workers are still running.
            workers.emplace_back([&, t] {
                for (int i = 0; i < each; ++i) {
                    const auto target = "/echo?t=" + std::to_string(t) + "&i=" + std::to_string(i);
                    auto response = shared_http_client().get(server.url(target));
                    if (!response) problems[t] += response.error() + "\n";
                    else if (response->body != target) problems[t] += "wrong body " + response->body + "\n";
                }
            });
        }
    }
    for (const auto& problem : problems) EXPECT_EQ(problem, "");
    // 8 threads with 25 requests each make 200, so a lost or repeated request shows up here.
    EXPECT_EQ(server.requests().size(), std::size_t{threads * each});
    // Connections are reused across threads, never more than the threads in flight.
    EXPECT_LE(server.connection_count(), std::size_t{threads});
}

}  // namespace
}  // namespace ruvo::core::http
