#include "core/http_server.hpp"

#include <condition_variable>
#include <limits>
#include <mutex>
#include <set>

#include <sys/socket.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <fmt/format.h>

#include "core/http_server_answer.hpp"
#include "core/http_server_loop.hpp"
#include "core/runtime_asio.hpp"

namespace ruvo::core::http_server {

namespace asio = boost::asio;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// A request body over this is handled at a lower priority (see http_server_loop.hpp).
constexpr std::size_t bulk_body_bytes = 64 * 1024;

bool wants_continue(const bhttp::request<bhttp::string_body>& head) {
    const auto expect = head[bhttp::field::expect];
    return http::iequals(std::string_view(expect.data(), expect.size()), "100-continue");
}

}  // namespace

struct Server::State : std::enable_shared_from_this<State> {
    State()
        : acceptor(detail::loop_executor()), bulk(detail::bulk_executor()), gate(detail::loop_gate()) {}

    tcp::acceptor acceptor;
    // Taken at the start: the loops' service is not to be looked up again while the runtime stops.
    asio::any_io_executor bulk;
    std::shared_ptr<detail::LoopGate> gate;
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
    std::set<tcp::socket*> sockets;    // open connections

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
    // Reads the body up to `limit` into the request, or marks why not; false when the peer left.
    asio::awaitable<bool> read_body(tcp::socket& socket, boost::beast::flat_buffer& buffer,
                                    bhttp::request_parser<bhttp::string_body>& parser, std::size_t limit,
                                    Request& request);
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

// Runs the request's layers and handler on the runtime's workers, or on the bulk threads for a
// large body, and resumes the awaiting coroutine on its own executor. A runtime that is stopping
// refuses the task: the handler then runs where it is, since the application it serves is still
// there until the loop ends.
asio::awaitable<Response> on_workers(const Router& router, Request& request, const asio::any_io_executor& bulk) {
    return asio::async_initiate<const asio::use_awaitable_t<>&, void(std::exception_ptr, Response)>(
        [&router, &request, &bulk](auto handler) {
            auto shared = std::make_shared<decltype(handler)>(std::move(handler));
            auto run = [shared, &router, &request] {
                std::exception_ptr error;
                Response response;
                try {
                    response = router.handle(request);
                } catch (...) {
                    error = std::current_exception();
                }
                const auto resume_on = asio::get_associated_executor(*shared);
                asio::post(resume_on, [shared, error, response = std::move(response)]() mutable {
                    std::move(*shared)(error, std::move(response));
                });
            };
            if (request.body.size() > bulk_body_bytes) asio::post(bulk, run);
            else if (!spawn_task(run, std::string("http request"))) run();
        },
        asio::use_awaitable);
}


Peer peer_of(tcp::socket& socket, std::uint16_t local_port) {
    Peer peer;
    error_code error;
    if (const auto remote = socket.remote_endpoint(error); !error) {
        peer.address = remote.address().to_string();
        peer.port = remote.port();
    }
    peer.local_port = local_port;
    return peer;
}

bool peer_went_away(const error_code& error) {
    return error == bhttp::error::end_of_stream || error == bhttp::error::partial_message ||
           error == asio::error::eof || error == asio::error::operation_aborted ||
           error == asio::error::connection_reset;
}

}  // namespace

asio::awaitable<bool> Server::State::read_body(tcp::socket& socket, boost::beast::flat_buffer& buffer,
                                               bhttp::request_parser<bhttp::string_body>& parser,
                                               std::size_t limit, Request& request) {
    const auto length = parser.content_length();
    if (length && *length > limit) {
        request.body_read = BodyRead::too_large;
        co_return true;
    }
    if (parser.is_done()) co_return true;
    error_code error;
    if (wants_continue(parser.get())) {
        static constexpr std::string_view go_on = "HTTP/1.1 100 Continue\r\n\r\n";
        co_await asio::async_write(socket, asio::buffer(go_on.data(), go_on.size()),
                                   asio::redirect_error(asio::use_awaitable, error));
        if (error) co_return false;
    }
    parser.body_limit(limit);
    co_await bhttp::async_read(socket, buffer, parser, asio::redirect_error(asio::use_awaitable, error));
    if (error == bhttp::error::body_limit) {
        request.body_read = BodyRead::too_large;
    } else if (peer_went_away(error)) {
        co_return false;  // nobody left to answer
    } else if (error) {
        request.body_read = BodyRead::unreadable;
    } else {
        request.body = std::move(parser.get().body());
    }
    co_return true;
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
    const Peer peer = peer_of(socket, port);
    if (auto refusal = admission ? admission(peer) : std::nullopt) {
        // Answered at once, without waiting for a request: a refused peer holds nothing open.
        Request nothing;
        nothing.method = "GET";
        (void)co_await detail::write_answer(socket, nothing, std::move(*refusal), false, gate);
        co_await detail::drain_request(socket);
        socket.shutdown(tcp::socket::shutdown_both, error);
        co_return;
    }

    boost::beast::flat_buffer buffer;
    for (;;) {
        bhttp::request_parser<bhttp::string_body> parser;
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());
        co_await bhttp::async_read_header(socket, buffer, parser, asio::redirect_error(asio::use_awaitable, error));
        if (error) break;
        auto request = request_head(parser.get(), peer);
        const auto match = router.match(request.method, request.path);
        if (!co_await read_body(socket, buffer, parser, match.body_limit, request)) break;
        // After a body we did not read whole, the stream is out of step: answer, then close.
        const bool close_after = request.body_read != BodyRead::complete;

        Response response;
        if (match.quick) {
            response = router.handle(request);
        } else if (match.blocking) {
            response = co_await await_blocking([this, &request] { return router.handle(request); });
        } else {
            response = co_await on_workers(router, request, bulk);
        }
        const bool keep_alive = parser.get().keep_alive() && !close_after && !response.close;
        const bool go_on = co_await detail::write_answer(socket, request, std::move(response), keep_alive, gate);
        if (close_after) co_await detail::drain_request(socket);
        if (!go_on) break;
    }
    socket.shutdown(tcp::socket::shutdown_both, error);
}

asio::awaitable<void> Server::State::accept_loop([[maybe_unused]] std::shared_ptr<Alive> alive) {
    for (;;) {
        error_code error;
        // Each connection stays on one loop, the loops in turn.
        tcp::socket socket = co_await acceptor.async_accept(detail::loop_executor(),
                                                            asio::redirect_error(asio::use_awaitable, error));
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
        // Writes that would block say so instead, and go on asynchronously (see write_answer()).
        socket.non_blocking(true, error);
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
    auto state = std::make_shared<State>();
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
    // Shutting the descriptors down wakes every pending read or write; a connection leaves the
    // set under this lock before its socket closes, so no number is shut down once reused.
    for (auto* socket : state_->sockets) ::shutdown(socket->native_handle(), SHUT_RDWR);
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
