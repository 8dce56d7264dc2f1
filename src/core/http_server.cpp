#include "core/http_server.hpp"

#include <condition_variable>
#include <limits>
#include <mutex>
#include <set>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <fmt/format.h>

#include "core/runtime_asio.hpp"

namespace ruvo::core::http_server {

namespace asio = boost::asio;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// What a refused or oversized request may still send is read and dropped for this long, so the
// peer reads our answer instead of a reset.
constexpr auto drain_time = std::chrono::seconds(2);
constexpr std::size_t drain_bytes = 16 * 1024 * 1024;

bool wants_continue(const bhttp::request<bhttp::string_body>& head) {
    const auto expect = head[bhttp::field::expect];
    return http::iequals(std::string_view(expect.data(), expect.size()), "100-continue");
}

}  // namespace

struct Server::State : std::enable_shared_from_this<State> {
    explicit State(asio::any_io_executor executor) : acceptor(asio::make_strand(executor)) {}

    tcp::acceptor acceptor;
    std::string address;
    std::uint16_t port = 0;
    Router router;
    Admission admission;
    std::function<void(std::string)> on_error;

    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
    bool serving = false;
    int running = 0;                   // coroutines of this server not yet ended
    std::set<tcp::socket*> sockets;    // open connections, each touched only on its strand

    // Counts a coroutine's life, so the destructor can wait for the last one.
    struct Alive {
        std::shared_ptr<State> state;
        explicit Alive(std::shared_ptr<State> s) : state(std::move(s)) {
            std::lock_guard lock(state->mutex);
            ++state->running;
        }
        ~Alive() {
            std::lock_guard lock(state->mutex);
            if (--state->running == 0) state->changed.notify_all();
        }
    };

    asio::awaitable<void> accept_loop([[maybe_unused]] std::shared_ptr<Alive> alive);
    asio::awaitable<void> converse([[maybe_unused]] std::shared_ptr<Alive> alive, tcp::socket socket);
    asio::awaitable<bool> answer(tcp::socket& socket, const Request& request, Response response, bool keep_alive);
    asio::awaitable<void> drain(tcp::socket& socket);
};

namespace {

Request request_head(const bhttp::request<bhttp::string_body>& head, const Peer& peer) {
    Request request;
    request.method = std::string(head.method_string());
    request.target = std::string(head.target());
    const auto question = request.target.find('?');
    request.path = request.target.substr(0, question);
    if (request.path.empty()) request.path = "/";
    if (question != std::string::npos) request.query = request.target.substr(question + 1);
    for (const auto& field : head)
        request.headers.add(std::string(field.name_string()), std::string(field.value()));
    request.peer = peer;
    return request;
}

class SocketWriter : public BodyWriter {
public:
    SocketWriter(tcp::socket& socket, bool chunked) : socket_(socket), chunked_(chunked) {}
    bool write(std::string_view chunk) override {
        if (failed_) return false;
        if (chunk.empty()) return true;
        error_code error;
        if (chunked_) asio::write(socket_, bhttp::make_chunk(asio::buffer(chunk.data(), chunk.size())), error);
        else asio::write(socket_, asio::buffer(chunk.data(), chunk.size()), error);
        failed_ = static_cast<bool>(error);
        return !failed_;
    }
    bool finish() {
        if (failed_ || !chunked_) return !failed_;
        error_code error;
        asio::write(socket_, bhttp::make_chunk_last(), error);
        return !error;
    }

private:
    tcp::socket& socket_;
    bool chunked_;
    bool failed_ = false;
};

template <class Body>
void copy_head(bhttp::response<Body>& out, const Response& response) {
    out.result(static_cast<unsigned>(response.status));
    for (const auto& [name, value] : response.headers) out.insert(name, value);
}

}  // namespace

asio::awaitable<bool> Server::State::answer(tcp::socket& socket, const Request& request, Response response,
                                           bool keep_alive) {
    const bool head_only = request.method == "HEAD";
    error_code error;
    if (response.stream && !head_only) {
        const bool sized = response.headers.contains("Content-Length");
        auto job = [&socket, &response, keep_alive, sized] {
            bhttp::response<bhttp::empty_body> out{bhttp::status::ok, 11};
            copy_head(out, response);
            out.keep_alive(keep_alive);
            if (!sized) out.chunked(true);
            bhttp::response_serializer<bhttp::empty_body> serializer(out);
            error_code failure;
            bhttp::write_header(socket, serializer, failure);
            if (failure) return false;
            SocketWriter writer(socket, !sized);
            response.stream(writer);
            return writer.finish();
        };
        const bool written = co_await await_blocking(std::move(job));
        co_return written && keep_alive;
    }
    bhttp::response<bhttp::string_body> out{bhttp::status::ok, 11};
    copy_head(out, response);
    out.keep_alive(keep_alive);
    if (head_only) {
        // The length the GET would have had, without its bytes.
        if (!out.has_content_length() && !response.stream) out.content_length(response.body.size());
    } else {
        out.body() = std::move(response.body);
        out.prepare_payload();
    }
    bhttp::response_serializer<bhttp::string_body> serializer(out);
    if (head_only) {
        co_await bhttp::async_write_header(socket, serializer, asio::redirect_error(asio::use_awaitable, error));
    } else {
        co_await bhttp::async_write(socket, serializer, asio::redirect_error(asio::use_awaitable, error));
    }
    co_return !error && keep_alive;
}

asio::awaitable<void> Server::State::drain(tcp::socket& socket) {
    error_code error;
    socket.shutdown(tcp::socket::shutdown_send, error);
    asio::steady_timer timer(socket.get_executor(), drain_time);
    timer.async_wait([&socket](error_code waited) {
        if (!waited) socket.cancel();
    });
    std::vector<char> sink(64 * 1024);
    std::size_t total = 0;
    while (total < drain_bytes) {
        const auto got = co_await socket.async_read_some(asio::buffer(sink), asio::redirect_error(asio::use_awaitable, error));
        if (error) break;
        total += got;
    }
    timer.cancel();
}

asio::awaitable<void> Server::State::converse([[maybe_unused]] std::shared_ptr<Alive> alive, tcp::socket socket) {
    {
        std::lock_guard lock(mutex);
        if (stopping) co_return;
        sockets.insert(&socket);
    }
    struct Leave {
        State& state;
        tcp::socket* socket;
        ~Leave() {
            std::lock_guard lock(state.mutex);
            state.sockets.erase(socket);
        }
    } leave{*this, &socket};

    error_code error;
    Peer peer;
    if (const auto remote = socket.remote_endpoint(error); !error) {
        peer.address = remote.address().to_string();
        peer.port = remote.port();
    }
    peer.local_port = port;
    std::optional<Response> refusal;
    if (admission) refusal = admission(peer);

    boost::beast::flat_buffer buffer;
    for (;;) {
        bhttp::request_parser<bhttp::string_body> parser;
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());
        co_await bhttp::async_read_header(socket, buffer, parser, asio::redirect_error(asio::use_awaitable, error));
        if (error) break;
        auto request = request_head(parser.get(), peer);
        if (refusal) {
            (void)co_await answer(socket, request, *refusal, false);
            co_await drain(socket);
            break;
        }
        const auto match = router.match(request.method, request.path);
        const auto length = parser.content_length();
        bool close_after = false;
        if (length && *length > match.body_limit) {
            request.body_read = BodyRead::too_large;
            close_after = true;
        } else if (!parser.is_done()) {
            if (wants_continue(parser.get())) {
                static constexpr std::string_view go_on = "HTTP/1.1 100 Continue\r\n\r\n";
                co_await asio::async_write(socket, asio::buffer(go_on.data(), go_on.size()),
                                           asio::redirect_error(asio::use_awaitable, error));
                if (error) break;
            }
            parser.body_limit(match.body_limit);
            co_await bhttp::async_read(socket, buffer, parser, asio::redirect_error(asio::use_awaitable, error));
            if (error == bhttp::error::body_limit) {
                request.body_read = BodyRead::too_large;
                close_after = true;
            } else if (error == bhttp::error::end_of_stream || error == bhttp::error::partial_message ||
                       error == asio::error::eof || error == asio::error::operation_aborted ||
                       error == asio::error::connection_reset) {
                break;  // the peer went away mid-body: nobody to answer
            } else if (error) {
                request.body_read = BodyRead::unreadable;
                close_after = true;
            }
        }
        if (request.body_read == BodyRead::complete) request.body = std::move(parser.get().body());
        const bool keep_alive = parser.get().keep_alive() && !close_after;

        Response response;
        if (match.blocking) {
            response = co_await await_blocking([this, &request] { return router.handle(request); });
        } else {
            response = router.handle(request);
        }
        const bool wants_close = response.close;
        const bool go_on = co_await answer(socket, request, std::move(response), keep_alive && !wants_close);
        if (close_after) co_await drain(socket);
        if (!go_on) break;
    }
    socket.shutdown(tcp::socket::shutdown_both, error);
}

asio::awaitable<void> Server::State::accept_loop([[maybe_unused]] std::shared_ptr<Alive> alive) {
    const auto executor = runtime_executor();
    for (;;) {
        tcp::socket socket(asio::make_strand(executor));
        error_code error;
        co_await acceptor.async_accept(socket, asio::redirect_error(asio::use_awaitable, error));
        {
            std::lock_guard lock(mutex);
            if (stopping) co_return;
        }
        if (error == asio::error::operation_aborted) co_return;
        if (error == asio::error::no_descriptors || error == asio::error::no_buffer_space ||
            error == asio::error::connection_aborted || error == asio::error::no_memory) {
            // Out of descriptors or a peer that left in the queue: wait a moment and go on.
            asio::steady_timer pause(acceptor.get_executor(), std::chrono::milliseconds(50));
            co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, error));
            continue;
        }
        if (error) {
            if (on_error) on_error(error.message());
            co_return;
        }
        socket.set_option(tcp::no_delay(true), error);
        auto connection_executor = socket.get_executor();
        auto self = shared_from_this();
        asio::co_spawn(connection_executor,
                       converse(std::make_shared<Alive>(self), std::move(socket)),
                       [](std::exception_ptr escaped) {
                           if (!escaped) return;
                           try {
                               std::rethrow_exception(escaped);
                           } catch (const std::exception& failure) {
                               fmt::print(stderr, "[RUVO] An HTTP connection ended by an error: {}\n", failure.what());
                           } catch (...) {
                           }
                       });
    }
}

Result<std::unique_ptr<Server>> Server::bind(std::string_view address, std::uint16_t port) {
    error_code error;
    const auto ip = asio::ip::make_address(std::string(address), error);
    if (error) return fail(error.message());
    auto state = std::make_shared<State>(runtime_executor());
    const tcp::endpoint wanted(ip, port);
    state->acceptor.open(wanted.protocol(), error);
    if (!error) state->acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) state->acceptor.bind(wanted, error);
    if (!error) state->acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) return fail(fmt::format("{} (os error {})", error.message(), error.value()));
    const auto local = state->acceptor.local_endpoint(error);
    state->address = (error ? wanted : local).address().to_string();
    state->port = (error ? wanted : local).port();
    return std::unique_ptr<Server>(new Server(std::move(state)));
}

std::string Server::local_address() const { return fmt::format("{}:{}", state_->address, state_->port); }

std::uint16_t Server::local_port() const { return state_->port; }

void Server::serve(Router router, Admission admission, std::function<void(std::string)> on_error) {
    state_->router = std::move(router);
    state_->admission = std::move(admission);
    state_->on_error = std::move(on_error);
    {
        std::lock_guard lock(state_->mutex);
        state_->serving = true;
    }
    auto alive = std::make_shared<State::Alive>(state_);
    asio::co_spawn(state_->acceptor.get_executor(), state_->accept_loop(std::move(alive)), asio::detached);
}

void Server::stop() {
    std::lock_guard lock(state_->mutex);
    if (state_->stopping) return;
    state_->stopping = true;
    if (!state_->serving) {
        // Nothing awaits the listener yet, so it can close here and free the port at once.
        error_code ignored;
        state_->acceptor.close(ignored);
        return;
    }
    asio::post(state_->acceptor.get_executor(), [state = state_] {
        error_code ignored;
        state->acceptor.close(ignored);
    });
    for (auto* socket : state_->sockets)
        asio::post(socket->get_executor(), [state = state_, socket] {
            // Still open only while the connection has not left the set.
            std::lock_guard inner(state->mutex);
            if (!state->sockets.contains(socket)) return;
            error_code ignored;
            socket->shutdown(tcp::socket::shutdown_both, ignored);
            socket->cancel(ignored);
        });
}

void Server::detach() { detached_ = true; }

Server::~Server() {
    if (detached_) return;
    stop();
    std::unique_lock lock(state_->mutex);
    // The serving coroutines hold the state; bounded so an exit never hangs on a stuck handler.
    state_->changed.wait_for(lock, std::chrono::seconds(30), [&] { return state_->running == 0; });
}

}  // namespace ruvo::core::http_server
