#pragma once
// A loopback fake of an online service: HTTP or HTTPS on 127.0.0.1 at a free port, with scripted
// routes, a record of every request, and the misbehaviours clients must survive (slow, silent,
// trickling, broken, oversized and compressed answers, redirect chains).
//
//     FakeHttpServer server({.https = true, .hosts = {"update.ruvo.test"}});
//     server.route("GET", "/api/x", {.status = 200, .body = "..."});
//     ScopedEndpoints endpoints([&](auto& e) { server.apply_to(e); e.update_host = server.origin(); });
//     ... client.get(server.url("/api/x")) ...
//
// Every connection is served on a thread of its own, so a handler may block.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/http/endpoints.hpp"
#include "core/http/headers.hpp"

namespace ruvo::test {

struct Trickle {
    std::size_t bytes = 1;
    std::chrono::milliseconds every{100};
};

struct FakeResponse {
    int status = 200;
    std::string reason;                       // empty: the standard phrase of the status
    core::http::Headers headers;
    std::string body;
    std::chrono::milliseconds delay{0};       // wait before answering
    bool stall = false;                       // read the request, then send nothing at all
    std::optional<Trickle> trickle;           // send the body a few bytes at a time
    std::optional<std::size_t> break_after;   // close the connection after this many body bytes
    bool chunked = false;                     // no Content-Length: chunked transfer coding
    bool gzip = false;                        // gzip the body and say so in Content-Encoding

    static FakeResponse redirect(std::string location, int status = 302);
};

struct RecordedRequest {
    std::string method;
    std::string target;  // as sent, query included
    core::http::Headers headers;
    std::string body;

    std::string path() const;  // the target without its query
};

using FakeHandler = std::function<FakeResponse(const RecordedRequest&)>;

struct FakeServerOptions {
    bool https = false;
    // Host names the server answers as: in its certificate, and the first one in url().
    std::vector<std::string> hosts;
    // origin() and url() name no port, as the public service's addresses do; apply_to sends
    // the hosts' port 443 here. For callers that refuse every other port.
    bool default_port = false;
};

class FakeHttpServer {
public:
    explicit FakeHttpServer(FakeServerOptions options = {});
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    // Routes match the method and the path (without query); a later route replaces an earlier
    // one. Unrouted requests get a 404.
    void route(std::string method, std::string path, FakeResponse response);
    void route(std::string method, std::string path, FakeHandler handler);
    // GET and HEAD routes "/{name}/0" … "/{name}/{hops-1}", each redirecting to the next and the
    // last to `final_target`; gives the first path.
    std::string redirect_chain(std::string_view name, int hops, std::string final_target, int status = 302);

    std::uint16_t port() const;
    std::string origin() const;                        // "https://update.ruvo.test:40123"
                                                       // ("https://update.ruvo.test": default_port)
    std::string url(std::string_view path = "/") const;
    // Maps the server's host names to loopback and trusts the test CA on an endpoints record.
    void apply_to(core::http::Endpoints& endpoints) const;

    std::vector<RecordedRequest> requests() const;
    std::size_t connection_count() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// gzip of `data`, as a server would send it with Content-Encoding: gzip.
std::string gzip_bytes(std::string_view data);

}  // namespace ruvo::test
