#include "core/http_server_answer.hpp"

#include <charconv>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http.hpp>

#include "core/http_server_loop.hpp"

namespace ruvo::core::http_server::detail {

namespace asio = boost::asio;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// What a refused or oversized request may still send is read and dropped for this long, so the
// peer reads our answer instead of a reset.
constexpr auto drain_time = std::chrono::seconds(2);
constexpr std::size_t drain_bytes = 16 * 1024 * 1024;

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
asio::awaitable<bool> on_own_thread(std::shared_ptr<LoopGate> gate, Job job) {
    return asio::async_initiate<const asio::use_awaitable_t<>&, void(std::exception_ptr, bool)>(
        [](auto handler, std::shared_ptr<LoopGate> loops, std::shared_ptr<Job> work) {
            using Handler = decltype(handler);
            auto* waiting = new Handler(std::move(handler));
            const auto finish = [waiting, gate = std::move(loops),
                                 loop = asio::get_associated_executor(*waiting)](std::exception_ptr error, bool value) {
                const bool queued = post_to_loop(gate, loop, [waiting, error, value] {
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

asio::awaitable<bool> write_answer(tcp::socket& socket, const Request& request, Response response, bool keep_alive,
                                  std::shared_ptr<LoopGate> gate) {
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
        const bool written = co_await on_own_thread(std::move(gate), std::move(job));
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

asio::awaitable<void> drain_request(tcp::socket& socket) {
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

}  // namespace ruvo::core::http_server::detail
