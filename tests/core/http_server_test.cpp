// The core HTTP server on real loopback sockets: routing, layers, body limits, streaming,
// admission and the form query reader.

#include "core/http_server.hpp"

#include <atomic>
#include <latch>
#include <mutex>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/http_server_client.hpp"
#include "core/runtime.hpp"

namespace ruvo::core::http_server {
namespace {

using test::get_request;
using test::post_request;
using test::RawClient;
using ::testing::ElementsAre;
using ::testing::Pair;

// Port 0 lets the system pick a free port, so tests read the real one back with local_port(). The
// returned pointer owns the server, and its end closes open connections, so a test keeps it in a
// local while its clients are at work.
std::unique_ptr<Server> serving(Router router, Admission admission = {}) {
    auto server = Server::bind("127.0.0.1", 0);
    EXPECT_TRUE(server) << server.error();
    (*server)->serve(std::move(router), std::move(admission));
    return std::move(*server);
}

// The text is captured by value because the handler outlives this call: it moves into the router
// and from there into the server.
Handler says(std::string text) {
    return [text](Request&) { return text_response(200, text); };
}

TEST(HttpServerRouting, PathsMatchExactlyMethodsAreFilteredAndHeadUsesTheGetRoute) {
    Router router;
    // The empty method list on "/any" accepts whatever method comes, while the fallback puts the
    // target in its body so that a case can tell it from other refusals.
    router.get("/friends", says("friends"))
        .post("/lan", says("lan"))
        .route({}, "/any", says("any"))
        .get("/v/:filename", [](Request& request) {
            return text_response(200, std::string(request.param("filename").value_or("?")));
        })
        .fallback([](Request& request) { return text_response(404, "nothing at " + request.target); });
    auto server = serving(std::move(router));

    // A known path with the wrong method gives an empty 405 that lists the allowed methods, and
    // the fallback's text must not appear. A GET route lists HEAD as well. Paths are compared with
    // their case and final slash but without the query. The parameter takes exactly one non-empty
    // segment and keeps it undecoded: "my%20clip.mp4" stays as sent, while "/v/" and "/v/a/b"
    // reach the fallback.
    struct Case {
        std::string method, target;
        int status;
        std::string body, allow;
    } cases[] = {
        {"GET", "/friends", 200, "friends", ""},
        {"GET", "/friends?x=1", 200, "friends", ""},
        {"GET", "/friends/", 404, "nothing at /friends/", ""},
        {"GET", "/Friends", 404, "nothing at /Friends", ""},
        {"POST", "/friends", 405, "", "GET,HEAD"},
        {"GET", "/lan", 405, "", "POST"},
        {"PUT", "/any", 200, "any", ""},
        {"GET", "/v/my%20clip.mp4", 200, "my%20clip.mp4", ""},
        {"GET", "/v/", 404, "nothing at /v/", ""},
        {"GET", "/v/a/b", 404, "nothing at /v/a/b", ""},
    };
    // One connection carries all the cases, so each answer, 404 and 405 included, must leave it
    // ready for the next request.
    RawClient client(server->local_port());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.target);
        const std::string body = c.method == "GET" ? "" : "{}";
        const auto answer = c.method == "GET" ? client.exchange(get_request(c.target))
                                              : client.exchange(post_request(c.target, "{}"));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        EXPECT_EQ(answer->body, c.body);
        EXPECT_EQ(answer->header("Allow"), c.allow);
    }

    // A HEAD answer announces the 7 bytes of "friends" but sends none. The flag passed with HEAD
    // requests tells the client so, since waiting for those bytes would swallow the next answer.
    const auto head = client.exchange(get_request("/friends", "HEAD"), true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->header("Content-Length"), "7");
    EXPECT_EQ(head->body, "");
    // The connection is still in step after the bodiless answer.
    const auto after = client.exchange(get_request("/friends"));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->body, "friends");
}

TEST(HttpServerRouting, WithoutAFallbackAnUnknownPathIsAnEmpty404) {
    auto server = serving(Router().get("/a", says("a")));
    RawClient client(server->local_port());
    const auto answer = client.exchange(get_request("/b"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 404);
    EXPECT_EQ(answer->body, "");
}

TEST(HttpServerRouting, AnAnswerLargerThanTheSocketBufferGoesOutWholeAndInStep) {
    // A letter at every 4096th byte, cycling from 'a' to 'z', breaks up the run of 'x': offset 0
    // holds 'a', 4096 holds 'b', and 26 * 4096 holds 'a' again. A block that is lost or sent out
    // of place then changes the comparison, which plain 'x' would hide.
    std::string big(16 * 1024 * 1024, 'x');
    for (std::size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>('a' + (i / 4096) % 26);
    // The first handler refers to `big` without copying it, which works because `big` is declared
    // before the server and so is destroyed after it.
    auto server = serving(Router().get("/big", [&](Request&) { return text_response(200, big); }).get("/a", says("a")));
    RawClient client(server->local_port());
    const auto answer = client.exchange(get_request("/big"));
    ASSERT_TRUE(answer);
    // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of 16 MiB.
    EXPECT_TRUE(answer->body == big);
    EXPECT_EQ(client.exchange(get_request("/a"))->body, "a");
}

TEST(HttpServerLayers, TheLastLayerRunsFirstAndLayersSeeRefusalsAndTheFallback) {
    // The layers run on the server's threads, so the list is written and read under this mutex.
    // Both are declared before the server, which may use them until it ends.
    std::mutex mutex;
    std::vector<std::string> seen;
    const auto note = [&](std::string text) {
        std::lock_guard lock(mutex);
        seen.push_back(std::move(text));
    };
    Router router;
    // Each layer() call wraps what the router has so far, so the second one ends up outside the
    // first and runs before it.
    router.get("/ok", says("ok"))
        .layer([&](Request& request, const Handler& next) {
            note("inner " + request.method + " " + request.path);
            return next(request);
        })
        .layer([&](Request& request, const Handler& next) {
            note("outer " + request.path);
            // Returning without calling `next` ends the request here: neither the inner layer nor
            // the route sees it.
            if (request.headers.contains("Origin")) return text_response(403, "Forbidden");
            return next(request);
        });
    auto server = serving(std::move(router));
    RawClient client(server->local_port());
    EXPECT_EQ(client.exchange(get_request("/ok"))->status, 200);
    EXPECT_EQ(client.exchange(post_request("/ok", "{}"))->status, 405);
    EXPECT_EQ(client.exchange(get_request("/missing"))->status, 404);
    const auto refused = client.exchange(get_request("/ok", "GET", "Origin: null\r\n"));
    EXPECT_EQ(refused->status, 403);
    EXPECT_EQ(refused->body, "Forbidden");
    std::lock_guard lock(mutex);
    // The first three requests leave two entries each, because the 405 and the 404 are made
    // beneath both layers. The refused fourth leaves only the outer one, which makes seven.
    EXPECT_THAT(seen, ElementsAre("outer /ok", "inner GET /ok", "outer /ok", "inner POST /ok", "outer /missing",
                                  "inner GET /missing", "outer /ok"));
}

// Records what the handler was given.
struct BodySeen {
    BodyRead read = BodyRead::complete;
    std::size_t size = 0;
    // The other two defaults look like a complete, empty body, so this count is what shows that a
    // handler ran at all.
    int calls = 0;
};

// The handler keeps references to both arguments, so they must outlive the server. It answers 200
// for a complete body and 400 otherwise, which makes the outcome visible to the client as well as
// in `seen`.
Handler recording(BodySeen& seen, std::mutex& mutex) {
    return [&](Request& request) {
        std::lock_guard lock(mutex);
        seen.read = request.body_read;
        seen.size = request.body.size();
        ++seen.calls;
        return text_response(request.body_read == BodyRead::complete ? 200 : 400, "seen");
    };
}

TEST(HttpServerBodies, TheRouteLimitDecidesAndAnOversizedBodyReachesTheHandlerThenTheConnectionCloses) {
    std::mutex mutex;
    BodySeen seen;
    // The router's 2048 bytes apply to a route that sets no limit of its own, such as "/big";
    // "/small" replaces them with 16.
    Router router(2048);
    router.post("/big", recording(seen, mutex)).post("/small", recording(seen, mutex), {.body_limit = 16});
    auto server = serving(std::move(router));

    // The sizes sit on both sides of each limit, which is itself still allowed: 16 bytes to
    // "/small" are complete, 17 are too large.
    struct Case {
        std::string target;
        std::size_t size;
        BodyRead read;
        bool closes;
    } cases[] = {
        {"/big", 2048, BodyRead::complete, false},
        {"/big", 2049, BodyRead::too_large, true},
        {"/small", 16, BodyRead::complete, false},
        {"/small", 17, BodyRead::too_large, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target + " " + std::to_string(c.size));
        // Every case needs its own connection, since a body over the limit ends the one it came
        // on.
        RawClient client(server->local_port());
        const auto answer = client.exchange(post_request(c.target, std::string(c.size, 'x')));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.read == BodyRead::complete ? 200 : 400);
        {
            // The lock covers only these reads and is released before the next exchange, as a
            // recording handler needs the same mutex to answer.
            std::lock_guard lock(mutex);
            EXPECT_EQ(seen.read, c.read);
            // A body over the limit arrives as empty, not cut off at the limit, so a handler has
            // to look at `body_read` and not at the size.
            EXPECT_EQ(seen.size, c.read == BodyRead::complete ? c.size : 0u);
        }
        if (c.closes) {
            EXPECT_EQ(answer->header("Connection"), "close");
            EXPECT_TRUE(client.closed_by_server());
        } else {
            // "/big" takes only POST, so the 405 shows that the server read another request here
            // without running the handler and changing `seen`.
            EXPECT_EQ(client.exchange(get_request("/big"))->status, 405);  // still open
        }
    }
}

TEST(HttpServerBodies, AChunkedBodyOverTheLimitIsRefusedWithoutALength) {
    std::mutex mutex;
    BodySeen seen;
    // The limit is 8 bytes and the body comes as two chunks of 5. The first fits, the second
    // brings the total to 10, so the excess shows only while the body is being read.
    auto server = serving(Router(8).post("/in", recording(seen, mutex)));
    RawClient client(server->local_port());
    const auto answer = client.exchange(
        "POST /in HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n5\r\nworld\r\n0\r\n\r\n");
    ASSERT_TRUE(answer);
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen.read, BodyRead::too_large);
    // The handler runs once, with the outcome of the whole read, and not once per chunk.
    EXPECT_EQ(seen.calls, 1);
}

TEST(HttpServerBodies, AClientThatWaitsForContinueGetsIt) {
    std::mutex mutex;
    BodySeen seen;
    auto server = serving(Router().post("/in", recording(seen, mutex)));
    RawClient client(server->local_port());
    // Only the head is sent. The four bytes of the body are held back until the interim answer
    // arrives, so a server that waited for them first would leave both sides waiting.
    client.send("POST /in HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n");
    const auto go_on = client.read();
    ASSERT_TRUE(go_on);
    EXPECT_EQ(go_on->status, 100);
    // This sends the bare body that completes the request above, then reads the final answer.
    const auto answer = client.exchange("body");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen.size, 4u);
}

TEST(HttpServerStreaming, AStreamedBodyGoesChunkedOrSizedAndHeadRunsNoStream) {
    std::atomic<int> streams{0};
    // Builds one handler per framing. The stream function is called after the handler has
    // returned, so it holds a reference to the counter, which outlives the server, and nothing
    // local to the handler.
    const auto streamed = [&](bool sized) {
        return [&streams, sized](Request&) {
            Response response;
            // The two writes make 5 + 5 = 10 bytes, which must match the length given here.
            // Without the header the same body goes out chunked.
            if (sized) response.headers.set("Content-Length", "10");
            response.stream = [&streams](BodyWriter& out) {
                ++streams;
                out.write("hello");
                out.write("world");
            };
            return response;
        };
    };
    Router router;
    router.get("/chunked", streamed(false), {.blocking = true}).get("/sized", streamed(true));
    auto server = serving(std::move(router));
    RawClient client(server->local_port());
    const auto chunked = client.exchange(get_request("/chunked"));
    ASSERT_TRUE(chunked);
    EXPECT_EQ(chunked->body, "helloworld");
    EXPECT_EQ(chunked->header("Transfer-Encoding"), "chunked");
    const auto sized = client.exchange(get_request("/sized"));
    ASSERT_TRUE(sized);
    EXPECT_EQ(sized->body, "helloworld");
    EXPECT_EQ(sized->header("Content-Length"), "10");
    const auto head = client.exchange(get_request("/sized", "HEAD"), true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->header("Content-Length"), "10");
    // The two GET requests ran a stream each. The HEAD request got its Content-Length from the
    // response headers alone.
    EXPECT_EQ(streams.load(), 2);
}

TEST(HttpServerStreaming, ABodyThatBreaksOffIsNeverTakenForAWholeOne) {
    Router router;
    // No length is set, so the body is chunked, and only a closing chunk could tell the client
    // that it is whole.
    router.get("/broken", [](Request&) {
        Response response;
        response.stream = [](BodyWriter& out) {
            out.write("hello");
            out.fail();  // the upstream went away
        };
        return response;
    });
    // Here the length betrays the break: 10 bytes are promised and 5 are written, though the
    // stream returns normally.
    router.get("/short", [](Request&) {
        Response response;
        response.headers.set("Content-Length", "10");
        response.stream = [](BodyWriter& out) { out.write("hello"); };
        return response;
    });
    auto server = serving(std::move(router));
    for (const auto* target : {"/broken", "/short"}) {
        SCOPED_TRACE(target);
        RawClient client(server->local_port());
        EXPECT_FALSE(client.exchange(get_request(target)));  // the answer ends before its body does
    }
}

TEST(HttpServerStreaming, ABlockingHandlerHoldsNoTaskWorker) {
    // As many held requests as workers (the blocking pool has room for them): if a blocking
    // handler held a worker, the quick request would never be answered while they wait.
    const auto held = static_cast<std::ptrdiff_t>(std::min<std::size_t>(runtime_worker_count(), 16));
    // `arrived` opens once every held request is inside its handler, and `release` keeps them
    // there until the test lets go.
    std::latch arrived(held), release(1);
    Router router;
    router.get("/hold", [&](Request&) {
        arrived.count_down();
        release.wait();
        return text_response(200, "held");
    }, {.blocking = true});
    router.get("/quick", says("quick"));
    auto server = serving(std::move(router));
    std::vector<std::thread> holders;
    // Each holder needs a thread and a connection of its own, because exchange() does not return
    // until the held answer comes.
    for (std::ptrdiff_t i = 0; i < held; ++i)
        holders.emplace_back([port = server->local_port()] { RawClient(port).exchange(get_request("/hold")); });
    // Without this wait the quick request could be answered before the held ones had taken their
    // threads, and the test would prove nothing.
    arrived.wait();
    RawClient quick(server->local_port());
    EXPECT_EQ(quick.exchange(get_request("/quick"))->body, "quick");
    // The handlers must be let go before the joins, since each holder is still waiting for its
    // answer.
    release.count_down();
    for (auto& holder : holders) holder.join();
}

TEST(HttpServerAdmission, ARefusedConnectionGetsTheAnswerAndIsClosed) {
    std::atomic<int> handled{0};
    std::atomic<std::uint16_t> seen_port{0};
    auto server = serving(Router().get("/a", [&](Request&) {
        ++handled;
        return text_response(200, "a");
    }), [&](const Peer& peer) -> std::optional<Response> {
        // The hook runs before any request is handled, on one of the server's threads, hence the
        // atomics. Returning a response refuses the connection.
        seen_port = peer.local_port;
        return text_response(403, "Forbidden");
    });
    RawClient client(server->local_port());
    const auto answer = client.exchange(get_request("/a"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 403);
    EXPECT_EQ(answer->body, "Forbidden");
    EXPECT_TRUE(client.closed_by_server());
    // One that sends nothing is answered all the same and held no longer.
    RawClient silent(server->local_port());
    // Nothing was sent on this connection, so the refusal cannot depend on a request having been
    // read.
    const auto unasked = silent.read();
    ASSERT_TRUE(unasked);
    EXPECT_EQ(unasked->status, 403);
    EXPECT_TRUE(silent.closed_by_server());
    // Neither connection reached the route, although the first one did ask for it.
    EXPECT_EQ(handled.load(), 0);
    EXPECT_EQ(seen_port.load(), server->local_port());
}

TEST(HttpServerLifetime, TheEndOfTheServerEndsOpenConnectionsAndABusyPortIsAnError) {
    auto server = serving(Router().get("/a", says("a")));
    const auto port = server->local_port();
    EXPECT_EQ(server->local_address(), "127.0.0.1:" + std::to_string(port));
    // The first server still holds the port, so this bind comes back as an error value with a
    // text.
    auto taken = Server::bind("127.0.0.1", port);
    ASSERT_FALSE(taken);
    EXPECT_THAT(taken.error(), ::testing::HasSubstr("in use"));

    RawClient idle(port);
    // A full exchange first makes sure that the server has taken the connection and that it now
    // lies idle.
    EXPECT_EQ(idle.exchange(get_request("/a"))->body, "a");
    server.reset();
    EXPECT_TRUE(idle.closed_by_server());
}

TEST(HttpFormQuery, PairsAreDecodedInOrderAndKeysReadAsARecord) {
    // A plus sign means a space, while "%2B" gives a real plus. The empty piece between "&&" is
    // dropped, but "d", "e=" and "=v" are kept with an empty value or key. The byte FF is not
    // valid UTF-8 and becomes the replacement character, EF BF BD.
    EXPECT_THAT(parse_form_query("a=1&b=%2B5&c=x+y&&d&e=&f=%FF&=v"),
                ElementsAre(Pair("a", "1"), Pair("b", "+5"), Pair("c", "x y"), Pair("d", ""), Pair("e", ""),
                            Pair("f", "\xEF\xBF\xBD"), Pair("", "v")));
    EXPECT_TRUE(parse_form_query("").empty());

    // A repeated key is an error only for required(): first() takes the 7 and ignores the 8. For a
    // missing key, optional() succeeds with no value where required() fails.
    const FormQuery query("id=7&id=8&name=n");
    EXPECT_EQ(query.first("id"), "7");
    EXPECT_EQ(query.required("name").value(), "n");
    EXPECT_EQ(query.required("id").error(), "duplicate field `id`");
    EXPECT_EQ(query.required("missing").error(), "missing field `missing`");
    EXPECT_EQ(query.optional("missing").value(), std::nullopt);
}

}  // namespace
}  // namespace ruvo::core::http_server
