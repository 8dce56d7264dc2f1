/*
 * Serves HTTP on the loopback interface with blocking calls and plain threads. start() binds and
 * launches accept_loop, which gives each accepted socket a thread running converse; that thread
 * reads requests and passes them to the handler until the connection ends. The mutex guards the
 * stopping flag, the worker list and the set of open descriptors. stop() sets the flag and joins
 * the accept thread first, and only then shuts down and joins the connections, so none can be
 * added behind its back.
 */
#include "shell/headless/http_server.hpp"

#include <atomic>
#include <limits>
#include <list>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <sys/socket.h>

#include <boost/beast/core/flat_buffer.hpp>

namespace ruvo::shell::headless {

namespace asio = boost::asio;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

struct HttpServer::Impl {
    void accept_loop();
    void converse(tcp::socket socket);

    Handler handler;
    // Not run here: it only backs the acceptor and the sockets, which are used with blocking
    // calls.
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::uint16_t port = 0;
    std::mutex mutex;
    bool stopping = false;
    std::set<int> open_sockets;
    struct Worker {
        std::thread thread;
        // Shared with the thread, which sets it as its last step; accept_loop reads it to tell
        // whether a join would return at once.
        std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
    };
    std::list<Worker> workers;
    std::thread acceptor_thread;
};

Result<std::unique_ptr<HttpServer>> HttpServer::start(Handler handler) {
    std::unique_ptr<HttpServer> server(new HttpServer());
    try {
        server->impl_ = std::make_unique<Impl>();  // the context needs descriptors of its own
    } catch (const boost::system::system_error& error) {
        return fail(std::string("could not listen on 127.0.0.1: ") + error.what());
    }
    auto& impl = *server->impl_;
    // Set before the accept thread starts and left alone afterwards, so it is read without the
    // lock. Connection threads may call it at the same time.
    impl.handler = std::move(handler);
    boost::system::error_code error;
    impl.acceptor.open(tcp::v4(), error);
    // Port 0 lets the system pick a free port, which is why the real number is read back from
    // local_endpoint() below.
    if (!error) impl.acceptor.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0), error);
    if (!error) impl.acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) return fail("could not listen on 127.0.0.1: " + error.message());
    impl.port = impl.acceptor.local_endpoint().port();
    impl.acceptor_thread = std::thread([&impl] { impl.accept_loop(); });
    return server;
}

HttpServer::~HttpServer() { stop(); }

void HttpServer::stop() {
    if (!impl_) return;  // its start failed
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->stopping) return;
        impl_->stopping = true;
    }
    // Shutting the sockets down wakes threads blocked in accept, read or write.
    ::shutdown(impl_->acceptor.native_handle(), SHUT_RDWR);
    // Not started when the listen failed.
    if (impl_->acceptor_thread.joinable()) impl_->acceptor_thread.join();
    std::list<Impl::Worker> finishing;
    {
        std::lock_guard lock(impl_->mutex);
        for (const int socket : impl_->open_sockets) ::shutdown(socket, SHUT_RDWR);
        finishing.swap(impl_->workers);
    }
    // Joined without the lock, because a finishing converse needs it to leave open_sockets. A
    // handler must not call stop(): its own thread would be among those joined.
    for (auto& worker : finishing) worker.thread.join();
}

std::uint16_t HttpServer::port() const { return impl_->port; }

bool HttpServer::stopping() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->stopping;
}

void HttpServer::Impl::accept_loop() {
    for (;;) {
        tcp::socket socket(io);
        boost::system::error_code error;
        acceptor.accept(socket, error);
        std::lock_guard lock(mutex);
        // Tested before the error, since stop() ends this loop by making accept fail. A connection
        // accepted at that moment closes as its socket goes out of scope.
        if (stopping) return;
        if (error) continue;
        socket.set_option(tcp::no_delay(true), error);
        // Connections that have ended are joined here, so a long run keeps no dead threads.
        std::erase_if(workers, [](Worker& worker) {
            // The flag is set after converse has returned and released the mutex, so joining under
            // the lock cannot deadlock.
            if (!*worker.done) return false;
            worker.thread.join();
            return true;
        });
        // Entered before the thread exists, so the erase in converse cannot come first.
        open_sockets.insert(socket.native_handle());
        auto& worker = workers.emplace_back();
        worker.thread = std::thread([this, done = worker.done, connection = std::move(socket)]() mutable {
            converse(std::move(connection));
            *done = true;
        });
    }
}

void HttpServer::Impl::converse(tcp::socket socket) {
    const int descriptor = socket.native_handle();
    // Outlives the single request: a read may already take in bytes of the next one, which the
    // next round parses from here.
    boost::beast::flat_buffer buffer;
    for (;;) {
        // A parser serves one message only, so each round makes a new one.
        bhttp::request_parser<bhttp::string_body> parser;
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());
        boost::system::error_code error;
        bhttp::read(socket, buffer, parser, error);
        if (error) break;
        const auto& request = parser.get();
        auto reply = handler(request);
        // A stream writes to the socket itself; reply.response is ignored and the connection ends
        // when it returns.
        if (reply.stream) {
            reply.stream(socket);
            break;
        }
        reply.response.keep_alive(request.keep_alive());
        // Sets the framing headers from the body: "allow" gets Content-Length 5.
        reply.response.prepare_payload();
        bhttp::write(socket, reply.response, error);
        if (error || !request.keep_alive()) break;
    }
    // Leave the set before the socket closes, so that its number is never shut down once reused.
    std::lock_guard lock(mutex);
    open_sockets.erase(descriptor);
}

HttpResponse text_response(unsigned status, std::string_view content_type, std::string body) {
    // 11 is Beast's notation for HTTP/1.1. The length is not set here but by converse, just before
    // writing.
    HttpResponse response{static_cast<bhttp::status>(status), 11};
    response.set(bhttp::field::content_type, content_type);
    response.set(bhttp::field::cache_control, "no-store");
    response.body() = std::move(body);
    return response;
}

}  // namespace ruvo::shell::headless
