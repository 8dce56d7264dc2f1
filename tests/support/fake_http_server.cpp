/*
 * Serves HTTP or HTTPS on a loopback port with blocking calls: one thread accepts, and each
 * connection gets a worker of its own. A worker goes from serve to converse, which reads a
 * request, records it, looks its route up and sends the answer, again and again while the
 * connection is kept alive. The senders return false to have the connection closed. One mutex
 * guards the routes, the records, the open sockets and the stop flag, and it is not held while a
 * handler runs or bytes are sent. The destructor ends pauses and blocked socket calls, then joins
 * the threads.
 */
#include "support/fake_http_server.hpp"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include <sys/socket.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <fmt/format.h>
#include <zlib.h>

#include "support/test_ca.hpp"

namespace ruvo::test {
namespace {

namespace asio = boost::asio;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Writes all the buffers or fails. A client that hangs up is normal in these tests, so the error
// becomes false instead of an exception that would end the worker thread.
template <class Stream, class Buffers>
bool send_buffers(Stream& stream, const Buffers& buffers) {
    boost::system::error_code error;
    asio::write(stream, buffers, error);
    return !error;
}

template <class Stream>
bool send(Stream& stream, std::string_view data) {
    return send_buffers(stream, asio::buffer(data.data(), data.size()));
}

bool has_no_body(int status) { return status < 200 || status == 204 || status == 304; }

// body_size is the full size on the wire, after gzip, even when less will follow: a 10-byte body
// with break_after 4 still announces 10, so the client can tell that it was cut short. A
// Content-Length among the route's own headers replaces the computed one.
std::string head_of(const FakeResponse& response, std::size_t body_size) {
    const auto standard = bhttp::obsolete_reason(static_cast<bhttp::status>(response.status));
    const auto reason = response.reason.empty() ? std::string(standard.data(), standard.size()) : response.reason;
    std::string text = fmt::format("HTTP/1.1 {} {}\r\n", response.status, reason);
    for (const auto& [name, value] : response.headers) text += fmt::format("{}: {}\r\n", name, value);
    if (response.gzip) text += "Content-Encoding: gzip\r\n";
    if (response.chunked) {
        text += "Transfer-Encoding: chunked\r\n";
    } else if (!response.headers.contains("content-length") && !has_no_body(response.status)) {
        text += fmt::format("Content-Length: {}\r\n", body_size);
    }
    return text + "\r\n";
}

}  // namespace

// Named, as the server's Impl holds these.
namespace fake_server_detail {

// The body as it goes out: built once for a fixed route and shared by all its answers, or once
// per answer of a handler. Only a gzip answer holds bytes of its own.
struct WireBody {
    // Null unless gzipped; bytes then views the response's own body, so that response must outlive
    // this. The packed string sits on the heap, so copying or moving a WireBody leaves the view
    // valid.
    std::shared_ptr<const std::string> owned;
    std::string_view bytes;
};

WireBody wire_body_of(const FakeResponse& response) {
    if (!response.gzip) return WireBody{.bytes = response.body};
    auto packed = std::make_shared<const std::string>(gzip_bytes(response.body));
    return WireBody{.owned = packed, .bytes = *packed};
}

// A route's answer: a handler's, made per request, or a fixed one made once. The handler is
// shared, so that one holding a large body is not copied per request either.
struct Route {
    // Either handler or fixed is set, and answer picks by testing fixed. fixed_body may view the
    // body inside *fixed, so the two stay together.
    std::shared_ptr<const FakeHandler> handler;
    std::shared_ptr<const FakeResponse> fixed;
    WireBody fixed_body;
};

}  // namespace fake_server_detail

using fake_server_detail::Route;
using fake_server_detail::WireBody;
using fake_server_detail::wire_body_of;

FakeResponse FakeResponse::redirect(std::string location, int status) {
    return FakeResponse{.status = status, .headers = {{"Location", std::move(location)}}};
}

// Without a '?' find gives npos, and substr then returns the whole target.
std::string RecordedRequest::path() const { return target.substr(0, target.find('?')); }

struct FakeHttpServer::Impl {
    explicit Impl(FakeServerOptions chosen);
    ~Impl();

    void accept_loop();
    void serve(tcp::socket socket);
    template <class Stream>
    void converse(Stream& stream);
    template <class Stream>
    bool answer(Stream& stream, const RecordedRequest& request, bool head_only);
    template <class Stream>
    bool send_response(Stream& stream, const FakeResponse& response, std::string_view body, bool head_only);
    template <class Stream>
    bool send_body(Stream& stream, const FakeResponse& response, std::string_view body);
    RecordedRequest record(bhttp::request<bhttp::string_body>&& message);
    Route route_for(const RecordedRequest& request);
    // Waits, unless the server stops first; false then.
    bool pause(std::chrono::milliseconds duration);

    FakeServerOptions options;
    // Only blocking calls are made on its sockets, so nothing runs this context.
    asio::io_context io;
    tcp::acceptor acceptor{io};
    // Null for plain HTTP; serve chooses by this.
    std::unique_ptr<asio::ssl::context> tls;
    std::uint16_t port = 0;

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::map<std::pair<std::string, std::string>, Route> routes;
    std::vector<RecordedRequest> requests;
    std::set<int> open_sockets;
    // Finished workers stay here too, until the destructor joins them.
    std::vector<std::thread> workers;
    std::size_t connections = 0;
    std::thread acceptor_thread;
};

FakeHttpServer::Impl::Impl(FakeServerOptions chosen) : options(std::move(chosen)) {
    if (options.default_port && (!options.https || options.hosts.empty())) {
        throw std::invalid_argument("a fake on the default port needs https and a host name");
    }
    acceptor.open(tcp::v4());
    // Port 0 lets the system pick a free one, so servers in parallel tests do not clash; the
    // number is read back below. It is set before any thread starts and does not change, so it is
    // read without the lock.
    acceptor.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    acceptor.listen();
    port = acceptor.local_endpoint().port();
    if (options.https) {
        tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
        const auto certificate = TestCa::shared().issue(options.hosts);
        tls->use_certificate_chain(asio::buffer(certificate.certificate_pem));
        tls->use_private_key(asio::buffer(certificate.private_key_pem), asio::ssl::context::pem);
    }
    // Last, since workers use the TLS context as soon as a connection comes in.
    acceptor_thread = std::thread([this] { accept_loop(); });
}

FakeHttpServer::Impl::~Impl() {
    {
        std::lock_guard lock(mutex);
        // Changed under the lock, so that a pause between testing the flag and falling asleep
        // cannot miss the wake-up.
        stopping = true;
    }
    wake.notify_all();
    // Shutting the sockets down wakes threads blocked in accept, read or write.
    ::shutdown(acceptor.native_handle(), SHUT_RDWR);
    // Joined before the workers are collected: after this nothing can add a worker or a socket
    // that the steps below would miss.
    acceptor_thread.join();
    std::vector<std::thread> finishing;
    {
        std::lock_guard lock(mutex);
        for (int socket : open_sockets) ::shutdown(socket, SHUT_RDWR);
        // Taken out under the lock but joined without it, because each worker needs the mutex to
        // leave open_sockets before it ends.
        finishing.swap(workers);
    }
    for (auto& worker : finishing) worker.join();
}

void FakeHttpServer::Impl::accept_loop() {
    for (;;) {
        tcp::socket socket(io);
        boost::system::error_code error;
        acceptor.accept(socket, error);
        std::lock_guard lock(mutex);
        // Tested before the error, since the destructor's shutdown makes accept fail; a client
        // that got in at that moment is dropped.
        if (stopping) return;
        if (error) continue;
        ++connections;
        // The head and the body go out in separate writes; Nagle would hold the second back.
        socket.set_option(tcp::no_delay(true), error);
        // Entered under the same lock as the stop test and before the worker starts, so the
        // destructor either sees this socket or the connection is never served.
        open_sockets.insert(socket.native_handle());
        workers.emplace_back([this, connection = std::move(socket)]() mutable { serve(std::move(connection)); });
    }
}

void FakeHttpServer::Impl::serve(tcp::socket socket) {
    const int descriptor = socket.native_handle();
    if (tls) {
        // Wraps the socket by reference, so the descriptor stays open until serve has taken it out
        // of the set. A failed handshake leaves a connection counted but no request recorded.
        asio::ssl::stream<tcp::socket&> stream(socket, *tls);
        boost::system::error_code error;
        stream.handshake(asio::ssl::stream_base::server, error);
        if (!error) converse(stream);
    } else {
        converse(socket);
    }
    // Leave the set before the socket closes, so that its number is never shut down once reused.
    std::lock_guard lock(mutex);
    open_sockets.erase(descriptor);
}

template <class Stream>
void FakeHttpServer::Impl::converse(Stream& stream) {
    // Kept across requests: a read may take in the start of the next request, and those bytes must
    // not be lost.
    boost::beast::flat_buffer buffer;
    for (;;) {
        // A Beast parser handles a single message, so each request needs a new one.
        bhttp::request_parser<bhttp::string_body> parser;
        // Beast limits request bodies by default; lifting that lets tests upload large ones.
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());
        boost::system::error_code error;
        bhttp::read(stream, buffer, parser, error);
        if (error) return;
        // Both flags are read before release moves the message out of the parser.
        const bool head_only = parser.get().method() == bhttp::verb::head;
        const bool keep_alive = parser.get().keep_alive();
        const auto request = record(parser.release());
        if (!answer(stream, request, head_only) || !keep_alive) return;
    }
}

// Runs before the answer, so a client that has its reply can count on finding its request in
// requests(). Only the body is moved out of the message, so its header fields can still be walked
// afterwards.
RecordedRequest FakeHttpServer::Impl::record(bhttp::request<bhttp::string_body>&& message) {
    RecordedRequest request{.method = std::string(message.method_string()),
                            .target = std::string(message.target()),
                            .body = std::move(message.body())};
    for (const auto& field : message) request.headers.add(std::string(field.name_string()), std::string(field.value()));
    std::lock_guard lock(mutex);
    requests.push_back(request);
    return request;
}

// Matches the method exactly and the path without its query, so a GET route does not answer HEAD.
// The Route is returned as a copy whose shared pointers keep the answer alive if a test replaces
// the route meanwhile.
Route FakeHttpServer::Impl::route_for(const RecordedRequest& request) {
    std::lock_guard lock(mutex);
    auto found = routes.find({request.method, request.path()});
    if (found != routes.end()) return found->second;
    auto missing = std::make_shared<const FakeResponse>(
        FakeResponse{.status = 404, .body = "no route for " + request.method + " " + request.path()});
    return Route{.fixed = missing, .fixed_body = WireBody{.bytes = missing->body}};
}

template <class Stream>
bool FakeHttpServer::Impl::answer(Stream& stream, const RecordedRequest& request, bool head_only) {
    const Route route = route_for(request);
    if (route.fixed) return send_response(stream, *route.fixed, route.fixed_body.bytes, head_only);
    // Called without the lock, so a handler may use the server's own methods. Several connections
    // can run the same handler at once, so state it shares needs its own guard. The response stays
    // in this scope because body may view into it.
    const FakeResponse response = (*route.handler)(request);
    const WireBody body = wire_body_of(response);
    return send_response(stream, response, body.bytes, head_only);
}

template <class Stream>
bool FakeHttpServer::Impl::send_response(Stream& stream, const FakeResponse& response, std::string_view body,
                                         bool head_only) {
    // Sends not even the head: the client waits until the server stops or the day is over, and
    // then the connection closes.
    if (response.stall) {
        pause(std::chrono::hours(24));
        return false;
    }
    if (!pause(response.delay)) return false;
    if (!send(stream, head_of(response, body.size()))) return false;
    // For HEAD the head still tells the size of the body that a GET would bring.
    if (head_only || has_no_body(response.status)) return true;
    return send_body(stream, response, body);
}

// Sends the body in pieces, up to break_after if that is set. With 10 bytes and a trickle of 4 the
// pieces are 4, 4 and 2 bytes, with a pause between them but none after the last.
template <class Stream>
bool FakeHttpServer::Impl::send_body(Stream& stream, const FakeResponse& response, std::string_view body) {
    const std::size_t end = std::min(response.break_after.value_or(body.size()), body.size());
    // Without a trickle the whole body is one piece. The minimum of 1 keeps a trickle of 0 bytes
    // from looping forever.
    const std::size_t step = std::max<std::size_t>(1, response.trickle ? response.trickle->bytes : end);
    for (std::size_t offset = 0; offset < end; offset += step) {
        const auto piece = body.substr(offset, std::min(step, end - offset));
        // The piece goes out from the body itself; a chunk's framing in buffers of its own.
        const std::string size_line = response.chunked ? fmt::format("{:x}\r\n", piece.size()) : std::string();
        const std::string_view after = response.chunked ? "\r\n" : "";
        const std::array<asio::const_buffer, 3> framed = {asio::buffer(size_line), asio::buffer(piece.data(), piece.size()),
                                                          asio::buffer(after.data(), after.size())};
        if (!send_buffers(stream, framed)) return false;
        if (response.trickle && offset + step < end && !pause(response.trickle->every)) return false;
    }
    // Holds even when break_after is at or past the body's size: everything is sent, but the
    // connection still closes, and a chunked body lacks its last chunk.
    if (response.break_after) return false;  // drop the connection with the body unfinished
    // The zero-size chunk ends the body; for an empty chunked body it is all that is sent.
    return !response.chunked || send(stream, "0\r\n\r\n");
}

// True when the time has passed, false when the server is stopping. Waiting on the condition
// rather than sleeping lets the destructor cut even the 24 h stall short.
bool FakeHttpServer::Impl::pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex);
    return !wake.wait_for(lock, duration, [this] { return stopping; });
}

FakeHttpServer::FakeHttpServer(FakeServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}
FakeHttpServer::~FakeHttpServer() = default;

void FakeHttpServer::route(std::string method, std::string path, FakeResponse response) {
    auto fixed = std::make_shared<const FakeResponse>(std::move(response));
    // Packed before the lock is taken, so compressing a large body does not hold up other
    // requests. The view points into the shared response, which stays in place when the pointer is
    // moved below.
    WireBody body = wire_body_of(*fixed);
    std::lock_guard lock(impl_->mutex);
    // An earlier route for the same method and path is replaced, here and in the handler overload.
    impl_->routes[{std::move(method), std::move(path)}] = Route{.fixed = std::move(fixed), .fixed_body = std::move(body)};
}

void FakeHttpServer::route(std::string method, std::string path, FakeHandler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->routes[{std::move(method), std::move(path)}] = Route{.handler = std::make_shared<const FakeHandler>(std::move(handler))};
}

// With name "r" and 3 hops, /r/0 leads to /r/1, that to /r/2 and that to final_target, and "/r/0"
// is returned. With no hops it adds no route and returns final_target itself. HEAD gets its own
// routes because a GET route does not serve it.
std::string FakeHttpServer::redirect_chain(std::string_view name, int hops, std::string final_target, int status) {
    const auto step = [&](int index) { return fmt::format("/{}/{}", name, index); };
    for (int index = 0; index < hops; ++index) {
        const auto answer = FakeResponse::redirect(index + 1 < hops ? step(index + 1) : final_target, status);
        route("GET", step(index), answer);
        route("HEAD", step(index), answer);
    }
    return hops > 0 ? step(0) : final_target;
}

std::uint16_t FakeHttpServer::port() const { return impl_->port; }

std::string FakeHttpServer::origin() const {
    const auto& options = impl_->options;
    const auto host = options.hosts.empty() ? std::string("127.0.0.1") : options.hosts.front();
    // Names no port although the server listens on another one than 443, so the client needs the
    // host and port entry that apply_to adds.
    if (options.default_port) return fmt::format("https://{}", host);
    return fmt::format("{}://{}:{}", options.https ? "https" : "http", host, impl_->port);
}

std::string FakeHttpServer::url(std::string_view path) const { return origin() + std::string(path); }

void FakeHttpServer::apply_to(core::http::Endpoints& endpoints) const {
    for (const auto& host : impl_->options.hosts) {
        const auto entry = impl_->options.default_port ? fmt::format("{}:{}", host, impl_->port) : host;
        // Entries already there are skipped, so applying the same server twice adds nothing.
        if (std::ranges::find(endpoints.host_map, entry) == endpoints.host_map.end()) {
            endpoints.host_map.push_back(entry);
        }
    }
    if (impl_->options.https) endpoints.extra_ca_file = TestCa::shared().certificate_file();
}

std::vector<RecordedRequest> FakeHttpServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

std::size_t FakeHttpServer::connection_count() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->connections;
}

// Packs the data in one deflate call. avail_in is a 32-bit count, so data must stay below 4 GiB.
std::string gzip_bytes(std::string_view data) {
    z_stream stream{};
    // 15 window bits plus 16: a gzip wrapper rather than a zlib one.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    // An upper bound for the packed size, so a single call with Z_FINISH has room to end the
    // stream; the string is cut to the real size afterwards.
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    // Thrown only after deflateEnd, so that zlib's state is freed on failure too.
    if (status != Z_STREAM_END) throw std::runtime_error("deflate failed");
    return out;
}

}  // namespace ruvo::test
