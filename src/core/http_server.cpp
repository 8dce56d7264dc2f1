#include "core/http_server.hpp"

#include <charconv>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <fmt/format.h>

#include "core/http_server_loop.hpp"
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
    asio::awaitable<bool> answer(tcp::socket& socket, const Request& request, Response response, bool keep_alive);
    asio::awaitable<void> drain(tcp::socket& socket);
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

// Writes a streamed body; a body that broke off (fail(), a write error, fewer bytes than its
// Content-Length) is not finished, so the peer sees it cut and the connection closes.
class SocketWriter : public BodyWriter {
public:
    SocketWriter(tcp::socket& socket, std::optional<std::uint64_t> length)
        : socket_(socket), length_(length) {}
    bool write(std::string_view chunk) override {
        if (failed_) return false;
        if (chunk.empty()) return true;
        error_code error;
        if (!length_) asio::write(socket_, bhttp::make_chunk(asio::buffer(chunk.data(), chunk.size())), error);
        else asio::write(socket_, asio::buffer(chunk.data(), chunk.size()), error);
        failed_ = static_cast<bool>(error);
        written_ += chunk.size();
        return !failed_;
    }
    void fail() override { failed_ = true; }
    // True when the body is whole and the connection may go on.
    bool finish() {
        if (failed_) return false;
        if (length_) return written_ == *length_;
        error_code error;
        asio::write(socket_, bhttp::make_chunk_last(), error);
        return !error;
    }

private:
    tcp::socket& socket_;
    std::optional<std::uint64_t> length_;
    std::uint64_t written_ = 0;
    bool failed_ = false;
};

std::optional<std::uint64_t> declared_length(const http::Headers& headers) {
    const auto text = headers.get("Content-Length");
    if (!text) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, problem] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (problem != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
}

// Runs `job` on a thread of its own and resumes the awaiting coroutine with its result: a
// stream may last hours (a video), which would starve the blocking pool's file jobs. The job
// owns what it touches. A loop that ended meanwhile is not resumed into; the waiting frame is
// left to the process's end, as the runtime leaves its own late jobs.
template <class Job>
asio::awaitable<bool> on_own_thread(std::shared_ptr<detail::LoopGate> gate, Job job) {
    return asio::async_initiate<const asio::use_awaitable_t<>&, void(std::exception_ptr, bool)>(
        [](auto handler, std::shared_ptr<detail::LoopGate> loops, std::shared_ptr<Job> work) {
            using Handler = decltype(handler);
            auto* waiting = new Handler(std::move(handler));
            const auto finish = [waiting, gate = std::move(loops),
                                 loop = asio::get_associated_executor(*waiting)](std::exception_ptr error, bool value) {
                const bool queued = detail::post_to_loop(gate, loop, [waiting, error, value] {
                    std::unique_ptr<Handler> resumed(waiting);
                    std::move(*resumed)(error, value);
                });
                (void)queued;  // not queued: the loop is gone, and so is the frame's executor
            };
            try {
                std::thread([work = std::move(work), finish]() mutable {
                    std::exception_ptr error;
                    bool value = false;
                    try {
                        value = (*work)();
                    } catch (...) {
                        error = std::current_exception();
                    }
                    work.reset();
                    finish(error, value);
                }).detach();
            } catch (...) {
                finish(std::current_exception(), false);
            }
        },
        asio::use_awaitable, std::move(gate), std::make_shared<Job>(std::move(job)));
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

// Gives the socket its flags back once the stream is over.
struct BlockingWhileStreaming {
    int fd;
    int flags;
    ~BlockingWhileStreaming() {
        if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags);
    }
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
        // The stream writes through a descriptor of its own, so nothing of this frame is touched
        // from its thread; the stop's shutdown of the socket reaches it all the same.
        const int own = ::dup(socket.native_handle());
        if (own < 0) co_return false;
        // The stream's thread may wait in its writes: the descriptors share one open file, which
        // blocks while the stream runs (this frame does not touch the socket meanwhile) and is
        // non-blocking again before the coroutine goes on. A blocking write takes a whole piece
        // at once instead of a socket buffer's worth and a poll for the rest.
        const int flags = ::fcntl(own, F_GETFL);
        if (flags >= 0) (void)::fcntl(own, F_SETFL, flags & ~O_NONBLOCK);
        const BlockingWhileStreaming restore{socket.native_handle(), flags};
        auto job = [own, response = std::move(response), keep_alive]() mutable {
            asio::io_context io;
            tcp::socket out_socket(io);
            error_code failure;
            out_socket.assign(tcp::v4(), own, failure);
            if (failure) {
                ::close(own);
                return false;
            }
            const auto length = declared_length(response.headers);
            bhttp::response<bhttp::empty_body> out{bhttp::status::ok, 11};
            copy_head(out, response);
            out.keep_alive(keep_alive);
            if (!length) out.chunked(true);
            bhttp::response_serializer<bhttp::empty_body> serializer(out);
            bhttp::write_header(out_socket, serializer, failure);
            if (failure) return false;
            SocketWriter writer(out_socket, length);
            response.stream(writer);
            return writer.finish();
        };
        const bool written = co_await on_own_thread(gate, std::move(job));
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
    // Most answers fit the socket's buffer: written at once (the socket does not block), they
    // cost no hand-over to another worker; only what does not fit waits for the peer.
    if (head_only) {
        bhttp::write_header(socket, serializer, error);
        if (error == asio::error::would_block)
            co_await bhttp::async_write_header(socket, serializer, asio::redirect_error(asio::use_awaitable, error));
    } else {
        bhttp::write(socket, serializer, error);
        if (error == asio::error::would_block)
            co_await bhttp::async_write(socket, serializer, asio::redirect_error(asio::use_awaitable, error));
    }
    co_return !error && keep_alive;
}

asio::awaitable<void> Server::State::drain(tcp::socket& socket) {
    error_code error;
    socket.shutdown(tcp::socket::shutdown_send, error);
    asio::steady_timer timer(socket.get_executor(), drain_time);
    // The system's shutdown, not the socket object's cancel: the timer's handler may run on
    // another worker while the read is pending. `over` keeps it off a descriptor that the
    // connection has closed (and the system may have reused) by then.
    struct Window {
        std::mutex mutex;
        bool over = false;
    };
    auto window = std::make_shared<Window>();
    timer.async_wait([window, fd = socket.native_handle()](error_code waited) {
        std::lock_guard lock(window->mutex);
        if (!waited && !window->over) ::shutdown(fd, SHUT_RD);
    });
    std::vector<char> sink(64 * 1024);
    std::size_t total = 0;
    while (total < drain_bytes) {
        const auto got = co_await socket.async_read_some(asio::buffer(sink), asio::redirect_error(asio::use_awaitable, error));
        if (error) break;
        total += got;
    }
    {
        std::lock_guard lock(window->mutex);
        window->over = true;
    }
    timer.cancel();
}

namespace {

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
        (void)co_await answer(socket, nothing, std::move(*refusal), false);
        co_await drain(socket);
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
        const bool go_on = co_await answer(socket, request, std::move(response), keep_alive);
        if (close_after) co_await drain(socket);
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
        // Writes that would block say so instead, and go on asynchronously (see answer()).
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
