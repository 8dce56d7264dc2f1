#pragma once
// A small HTTP/1.1 server for the launcher's own loopback services (the in-game link, the video
// proxy). Its sockets live on one I/O thread of its own, its handlers run on the runtime's
// workers unless a route says otherwise; the network library stays out of this header.
//
// A router matches exact paths (a ":name" segment matches one non-empty segment), answers 405
// with an Allow header for a known path under another method, serves HEAD from the GET route,
// and hands every request through its layers. The body is read up to the route's limit before
// the handler runs, and how that went is handed to the handler instead of being answered.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/http/headers.hpp"
#include "core/result.hpp"

namespace ruvo::core::http_server {

enum class BodyRead {
    complete,
    too_large,   // over the route's limit: the body is empty, the connection closes after the answer
    unreadable,  // the body's framing was broken: the body is empty, the connection closes
};

struct Peer {
    std::string address;  // "127.0.0.1"
    std::uint16_t port = 0;
    std::uint16_t local_port = 0;
};

struct Request {
    std::string method;  // as received
    std::string target;  // path and query as received
    std::string path;    // the target without its query; "/" when empty
    std::string query;   // after the first "?", without it
    http::Headers headers;
    std::string body;
    BodyRead body_read = BodyRead::complete;
    Peer peer;
    // The values of the route's ":name" segments, as received (not decoded).
    std::vector<std::pair<std::string, std::string>> params;

    std::optional<std::string_view> param(std::string_view name) const;
};

// Where a streamed body goes. write() gives false once the peer is gone; stop writing then.
// fail() says the body broke off (an upstream error): it is not finished, and the connection
// closes, so the peer never takes a cut body for a whole one.
class BodyWriter {
public:
    virtual ~BodyWriter() = default;
    virtual bool write(std::string_view chunk) = 0;
    virtual void fail() {}
};

struct Response {
    int status = 200;
    http::Headers headers;
    std::string body;
    // Set for a body that is produced as it goes (a proxied download): it runs on a thread of
    // its own and `body` is not sent. With a Content-Length header the bytes go out as they
    // are (fewer than it says close the connection), else chunked. Not run for HEAD.
    std::function<void(BodyWriter&)> stream;
    bool close = false;  // end the connection after this answer
};

// A plain-text answer, "text/plain; charset=utf-8".
Response text_response(int status, std::string body);
// A JSON answer, "application/json"; `body` is the JSON text.
Response json_response(int status, std::string body);
// An answer with no body and no content type.
Response empty_response(int status);

using Handler = std::function<Response(Request&)>;
// A layer sees every request before its route (405s and the fallback included) and may answer
// it itself or pass it on through `next`.
using Layer = std::function<Response(Request&, const Handler& next)>;

struct RouteOptions {
    std::optional<std::size_t> body_limit;  // the router's default when not set
    // The handler may block (an upstream request, a file): the request runs on the blocking pool.
    bool blocking = false;
    // The handler answers at once from memory (a cache read) and waits for nothing, not even a
    // lock held for long: it runs on the server's I/O thread, without the hand-over to a worker
    // and back. Its layers run there too. Other handlers run on the runtime's workers.
    bool quick = false;
};

class Router {
public:
    static constexpr std::size_t default_body_limit = 2 * 1024 * 1024;

    explicit Router(std::size_t body_limit = default_body_limit) : body_limit_(body_limit) {}

    // `methods` such as {"GET"} or {"POST"}; an empty list accepts every method.
    Router& route(std::vector<std::string> methods, std::string pattern, Handler handler, RouteOptions options = {});
    Router& get(std::string pattern, Handler handler, RouteOptions options = {});
    Router& post(std::string pattern, Handler handler, RouteOptions options = {});
    // For paths no route matches; 404 with an empty body when none is set.
    Router& fallback(Handler handler);
    // Wraps everything added so far and every route: the last layer added runs first.
    Router& layer(Layer layer);

    struct Match {
        std::size_t body_limit = 0;
        bool blocking = false;
        bool quick = false;
    };
    // What the server needs before the body is read: the limit and where to run.
    Match match(std::string_view method, std::string_view path) const;
    // The request through the layers to its route, the 405 or the fallback.
    Response handle(Request& request) const;

private:
    struct Route {
        std::vector<std::string> methods;
        std::vector<std::string> segments;
        Handler handler;
        RouteOptions options;
    };
    Response dispatch(Request& request) const;
    std::vector<const Route*> routes_for(std::string_view path,
                                         std::vector<std::pair<std::string, std::string>>* params) const;

    std::size_t body_limit_;
    std::vector<Route> routes_;
    Handler fallback_;
    std::vector<Layer> layers_;
};

// Decides, once per connection, whether it is served; a refused connection gets the answer at
// once, before it sent anything, and is closed.
using Admission = std::function<std::optional<Response>(const Peer&)>;

class Server {
public:
    // Binds a listener (address such as "127.0.0.1"); the error is the system's text.
    static Result<std::unique_ptr<Server>> bind(std::string_view address, std::uint16_t port);
    // Stops serving and waits until no connection is being served (unless detached).
    ~Server();

    // "127.0.0.1:17474": the listener's own address.
    std::string local_address() const;
    std::uint16_t local_port() const;

    // Starts accepting on the runtime and returns at once. `on_error` hears the text of an
    // error that ended the serving (never a stop).
    void serve(Router router, Admission admission = {}, std::function<void(std::string)> on_error = {});
    // Ends accepting and every open connection.
    void stop();
    // Lets the server run on until the process ends: the destructor then neither stops nor waits.
    void detach();

    struct State;

private:
    explicit Server(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
    bool detached_ = false;
};

// An application/x-www-form-urlencoded query: pairs in order, "+" as a space, %XX decoded
// (ill-formed UTF-8 replaced), pieces without "=" read as a key with an empty value.
std::vector<std::pair<std::string, std::string>> parse_form_query(std::string_view query);

// Reads a query as a record: each key at most once.
class FormQuery {
public:
    explicit FormQuery(std::string_view query) : pairs_(parse_form_query(query)) {}
    // The first value of `key`.
    std::optional<std::string> first(std::string_view key) const;
    // The value of a key that must be given once ("missing field `k`", "duplicate field `k`").
    Result<std::string> required(std::string_view key) const;
    // The value of a key that may be left out but not repeated.
    Result<std::optional<std::string>> optional(std::string_view key) const;
    const std::vector<std::pair<std::string, std::string>>& pairs() const { return pairs_; }

private:
    std::vector<std::pair<std::string, std::string>> pairs_;
};

}  // namespace ruvo::core::http_server
