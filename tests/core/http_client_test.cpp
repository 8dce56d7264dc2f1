// The HTTP client's plain requests against a loopback fake: what goes on the wire, what comes
// back, and what is refused before any I/O.

#include <set>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/http/client.hpp"
#include "core/http/clients.hpp"
#include "core/http/status.hpp"
#include "support/fake_http_server.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::core::http {
namespace {

using ::testing::HasSubstr;
using test::FakeHttpServer;
using test::FakeResponse;

// Checks plain requests from both ends: the response or error text the caller gets, and what the
// fake server recorded as sent. Each server test registers a canned answer, sends, then compares
// the two. Tests of refused input also require a connection count of zero, which shows that the
// refusal came before the network was touched. The helper here reduces headers to a set of
// lower-case names, so those comparisons ignore order, case and repeats.
std::set<std::string> lower_names(const Headers& headers) {
    std::set<std::string> names;
    for (const auto& [name, value] : headers) {
        std::string lower;
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which a plain char may hold.
        for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        names.insert(lower);
    }
    return names;
}

TEST(HttpClient, SendsTheRequestAsGivenWithoutHeadersOfItsOwn) {
    FakeHttpServer server;
    server.route("POST", "/api/items", {.status = 201, .body = "made"});
    const HttpClient client(shared_client_settings());

    auto response = client.send({.method = "POST",
                                 .url = server.url("/api/items?page=2"),
                                 .headers = {{"X-Trace", "t-1"}, {"Content-Type", "application/json"}},
                                 .body = R"({"a":1})"});

    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, 201);
    EXPECT_EQ(response->body, "made");
    const auto sent = server.requests().at(0);
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/api/items?page=2");
    EXPECT_EQ(sent.body, R"({"a":1})");
    EXPECT_EQ(sent.headers.get("x-trace"), "t-1");
    // Only what HTTP itself needs beside the caller's own: no Accept, Accept-Encoding, Expect or
    // User-Agent of libcurl's.
    EXPECT_EQ(lower_names(sent.headers), (std::set<std::string>{"host", "content-length", "content-type", "x-trace"}));
}

TEST(HttpClient, GetSendsNoBodyHeadersAndHeadReadsNoBody) {
    FakeHttpServer server;
    server.route("GET", "/a", {.body = "body"});
    server.route("HEAD", "/a", {.body = "body"});
    const HttpClient client;

    ASSERT_EQ(client.get(server.url("/a"))->body, "body");
    auto head = client.send({.method = "HEAD", .url = server.url("/a")});
    ASSERT_TRUE(head) << head.error();
    EXPECT_EQ(head->body, "");
    // The length describes the body a GET would carry, the 4 bytes of "body", so a client must not
    // wait for those bytes after a HEAD.
    EXPECT_EQ(head->headers.get("Content-Length"), "4");
    EXPECT_EQ(lower_names(server.requests().at(0).headers), std::set<std::string>{"host"});
}

TEST(HttpClient, GivesResponseHeadersWithCaseInsensitiveLookup) {
    FakeHttpServer server;
    server.route("GET", "/h", {.headers = {{"Set-Cookie", "a=1"}, {"set-cookie", "b=2"}, {"ETag", "\"v1\""}}});

    auto response = HttpClient().get(server.url("/h"));

    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->headers.get("etag"), "\"v1\"");
    EXPECT_EQ(response->headers.get("ETAG"), "\"v1\"");
    // Both values come back although the server spelled the name in two ways, and they keep the
    // order in which they were sent.
    EXPECT_EQ(response->headers.get_all("SET-COOKIE"), (std::vector<std::string>{"a=1", "b=2"}));
    EXPECT_FALSE(response->headers.contains("location"));
    EXPECT_EQ(response->url, server.url("/h"));
}

// An HTTP failure is a successful transfer, so the result holds a value, and only error_for_status
// turns it into an error. That text comes from the code alone: the server's own "Gone Fishing"
// does not show up in it.
TEST(HttpClient, AFailedStatusIsAResponseWordedWithTheStandardPhrase) {
    FakeHttpServer server;
    server.route("GET", "/down", {.status = 503, .reason = "Gone Fishing", .body = "later"});

    auto response = HttpClient().get(server.url("/down"));

    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, 503);
    EXPECT_EQ(response->body, "later");
    EXPECT_EQ(response->error_for_status().error(), "503 Service Unavailable");
}

TEST(StatusText, UsesTheStandardReasonPhrase) {
    EXPECT_EQ(status_text(200), "200 OK");
    EXPECT_EQ(status_text(404), "404 Not Found");
    EXPECT_EQ(status_text(429), "429 Too Many Requests");
    EXPECT_EQ(status_text(511), "511 Network Authentication Required");
    // Codes without a standard phrase give the bare number here, while the second function adds a
    // marker instead, as with 599 below.
    EXPECT_EQ(status_text(299), "299");
    EXPECT_EQ(status_text(0), "0");
    EXPECT_EQ(status_text_or_unknown(401), "401 Unauthorized");
    EXPECT_EQ(status_text_or_unknown(599), "599 <unknown status code>");
}

TEST(HttpClient, RefusesEverySchemeButHttpAndHttpsBeforeAnyIo) {
    FakeHttpServer server;
    test::TempDir temp;
    const HttpClient client;
    const std::string port = std::to_string(server.port());
    // The network addresses use the fake server's port, so a client that did try to connect would
    // raise the connection count checked at the end. The upper-case "FTP" case shows that the
    // scheme is lower-cased before it is put into the message.
    const std::pair<std::string, std::string> cases[] = {
        {"ftp://127.0.0.1:" + port + "/file", "ftp"},
        {"file:///etc/passwd", "file"},
        {"gopher://127.0.0.1:" + port + "/", "gopher"},
        {"ws://127.0.0.1:" + port + "/", "ws"},
        {"FTP://127.0.0.1:" + port + "/", "ftp"},
    };
    for (const auto& [url, scheme] : cases) {
        const auto expected = "Unsupported URL scheme \"" + scheme + "\": only http and https are allowed.";
        EXPECT_EQ(client.get(url).error(), expected) << url;
        // The download entry point must refuse with the same text, and the check of the empty
        // folder below shows that it made no target or temporary file first.
        EXPECT_EQ(client.download({.url = url}, {.target = temp / "out"}).error(), expected) << url;
    }
    EXPECT_EQ(server.connection_count(), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

TEST(HttpClient, RefusesMalformedRequestsBeforeAnyIo) {
    FakeHttpServer server;
    const HttpClient client;
    // These strings would break the request's framing if they were sent. A CR LF inside a value
    // ends that header line and starts another, and a space inside the method would shift the
    // parts of the request line.
    const std::pair<Request, std::string> cases[] = {
        {{.url = "not a url"}, "Invalid URL"},
        {{.url = "http://"}, "Invalid URL"},
        {{.url = server.url("/"), .headers = {{"X-Bad", "a\r\nInjected: yes"}}}, "Invalid value of the header \"X-Bad\"."},
        {{.url = server.url("/"), .headers = {{"Bad Name", "x"}}}, "Invalid header name \"Bad Name\"."},
        {{.method = "GET /x", .url = server.url("/")}, "Invalid HTTP method"},
    };
    for (const auto& [request, text] : cases) {
        auto response = client.send(request);
        ASSERT_FALSE(response) << request.url;
        // Only a part is compared, because some of the expected texts are just the beginning of a
        // message.
        EXPECT_THAT(response.error(), HasSubstr(text));
    }
    EXPECT_EQ(server.connection_count(), 0u);
}

TEST(HttpClient, NeitherAsksForNorUndoesACompressedEncoding) {
    FakeHttpServer server;
    const std::string text(2000, 'z');
    server.route("GET", "/packed", {.body = text, .gzip = true});

    // Both clients run through the same check, so a difference in their settings cannot bring
    // decompression back for one of them.
    for (const auto& client : {shared_http_client(), download_http_client().value()}) {
        auto response = client.get(server.url("/packed"));
        ASSERT_TRUE(response) << response.error();
        EXPECT_EQ(response->headers.get("content-encoding"), "gzip");
        // The expected body is the gzip form, not the 2000 letters, so a caller who wants the text
        // has to unpack it.
        EXPECT_EQ(response->body, test::gzip_bytes(text));
    }
    for (const auto& sent : server.requests()) EXPECT_FALSE(sent.headers.contains("accept-encoding"));
}

TEST(HttpClient, ReportsAnAnswerBrokenOffMidBody) {
    FakeHttpServer server;
    // The connection ends after 100 of the 1000 body bytes, and the short body must be an error
    // instead of a response that looks complete.
    server.route("GET", "/cut", {.body = std::string(1000, 'b'), .break_after = 100});

    auto response = HttpClient().get(server.url("/cut"));

    ASSERT_FALSE(response);
    EXPECT_THAT(response.error(), HasSubstr("Request to " + server.origin() + " failed: "));
}

TEST(HttpClient, CapsTheBodyOfAPlainRequest) {
    FakeHttpServer server;
    // A chunked answer announces no length, so the excess of 5000 bytes over the cap of 4096 can
    // be noticed only while the body is being read.
    server.route("GET", "/big", {.body = std::string(5000, 'x'), .chunked = true});

    auto response = HttpClient().send({.url = server.url("/big")}, {.max_bytes = 4096});

    ASSERT_FALSE(response);
    EXPECT_EQ(response.error(), "The response from " + server.origin() + " is larger than the limit of 4096 bytes.");
}

TEST(HttpClient, KeepsIdleConnectionsUpToItsLimit) {
    struct Case {
        std::size_t max_idle;
        std::size_t connections_for_three_requests;
    };
    // With one idle connection allowed, three requests in a row share it, giving 1. With none
    // allowed, each request has to open its own, giving 3.
    for (const auto& c : {Case{1, 1}, Case{0, 3}}) {
        // A new server for each case starts the connection count at zero, so the first case's
        // connection is not counted in the second.
        FakeHttpServer server;
        server.route("GET", "/", {.body = "ok"});
        const HttpClient client({.max_idle_per_host = c.max_idle});
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(client.get(server.url("/")));
        EXPECT_EQ(server.connection_count(), c.connections_for_three_requests) << c.max_idle;
    }
}

}  // namespace
}  // namespace ruvo::core::http
