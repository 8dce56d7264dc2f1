/*
 * Forwards the calls of a movable handle to a shared Impl, whose state belongs to one strand. Each
 * send copies the shared pointer, starts a deadline that closes the socket on expiry, awaits the
 * operation and lets step_outcome choose the result. Apart from abort, the methods that use the
 * Impl take it as present, so the handle must hold a connection.
 */
#include "relay/relay_connection.hpp"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/this_coro.hpp>

#include "relay/relay_connection_impl.hpp"

namespace ruvo::relay {

namespace asio = boost::asio;

RelayConnection& RelayConnection::operator=(RelayConnection&& other) noexcept {
    if (this != &other) {
        // Replacing the pointer alone would not close the old socket, since a pending read holds a
        // share of its Impl.
        abort();
        impl_ = std::move(other.impl_);
    }
    return *this;
}

RelayConnection::~RelayConnection() { abort(); }

const asio::any_io_executor& RelayConnection::executor() const { return impl_->strand; }

void RelayConnection::abort() {
    // A default-built or moved-from handle has nothing to close, so its destruction ends here.
    if (!impl_) return;
    // The socket belongs to the strand; the last handle may go on another thread.
    asio::dispatch(impl_->strand, [impl = impl_] { impl->close_socket(); });
}

asio::awaitable<std::optional<RelayFrame>> RelayConnection::next_frame() {
    // This copy lives in the coroutine and keeps the Impl valid across the wait, even if the
    // handle goes meanwhile.
    auto impl = impl_;
    // One read can queue a ping and then a message, so no new read starts while frames wait. After
    // an end or an error start_read does nothing, so the caller must stop at that frame.
    if (impl->queued == 0) impl->start_read();
    std::optional<RelayFrame> frame = co_await impl->frames.pop();
    // A cancelled wait took nothing from the queue, so the count must stay.
    if (frame) --impl->queued;
    co_return frame;
}

void RelayConnection::deliver_to(std::function<void(RelayFrame)> sink) { impl_->sink = std::move(sink); }

void RelayConnection::read_more() { impl_->start_read(); }

namespace {

Result<void> step_outcome(const StepDeadline& deadline, const boost::system::error_code& error) {
    // Asked first: expiry closes the socket, and the error that follows from that would hide the
    // time-out.
    if (deadline.expired()) return fail(std::string(timed_out_text));
    if (error) return fail(error.message());
    return {};
}

}  // namespace

asio::awaitable<Result<void>> RelayConnection::send_text(std::string text, std::chrono::milliseconds limit) {
    auto impl = impl_;
    const StepDeadline deadline(impl->strand, limit, impl->aborter());
    const auto error = co_await impl->write(asio::buffer(text), false);
    co_return step_outcome(deadline, error);
}

asio::awaitable<Result<void>> RelayConnection::send_binary(std::span<const std::uint8_t> bytes, std::chrono::milliseconds limit) {
    auto impl = impl_;
    const StepDeadline deadline(impl->strand, limit, impl->aborter());
    // The buffer is only a view, so the caller's bytes must stay alive and unchanged until this
    // send ends; send_text owns its text instead.
    const auto error = co_await impl->write(asio::buffer(bytes.data(), bytes.size()), true);
    co_return step_outcome(deadline, error);
}

asio::awaitable<Result<void>> RelayConnection::send_ping(std::chrono::milliseconds limit) {
    auto impl = impl_;
    const StepDeadline deadline(impl->strand, limit, impl->aborter());
    const auto error = co_await impl->ping();
    co_return step_outcome(deadline, error);
}

asio::awaitable<void> RelayConnection::close(std::chrono::milliseconds limit) {
    auto impl = impl_;
    if (impl->peer_closed || impl->finished) co_return;
    const StepDeadline deadline(impl->strand, limit, impl->aborter());
    (void)co_await impl->close_frame();
}

}  // namespace ruvo::relay
