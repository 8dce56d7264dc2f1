// The pump takes one event at a time from one queue, fed by the two connections' reads (each
// started again only once its last result has been passed on), the stop signal and the idle
// timer. The queue keeps arrival order, so neither direction starves the other, and nothing is
// read ahead of what has been delivered.

#include <array>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "core/strand_queue.hpp"
#include "relay/relay_stream.hpp"
#include "relay/step_deadline.hpp"

namespace ruvo::relay {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// `error` and `size` carry meaning for `local` events and `frame` for `frame` events; `stop` and
// `idle` leave them at their defaults.
struct PumpEvent {
    enum class Kind { local, frame, stop, idle };
    Kind kind = Kind::stop;
    boost::system::error_code error;  // of a local read
    std::size_t size = 0;             // of a local read
    RelayFrame frame;
};

// The read, timer and stop handlers hold shared pointers to this state, so the queue and the
// buffer stay valid until the last of them has run, even after the pump has returned. Everything
// here runs on `strand`, which is why no lock is needed.
struct PumpState : std::enable_shared_from_this<PumpState> {
    explicit PumpState(const asio::any_io_executor& on) : strand(on), events(on), idle_timer(on) {}

    asio::any_io_executor strand;
    core::StrandQueue<PumpEvent> events;
    // One buffer is enough because at most one local read is pending, and its bytes are sent
    // before the next read starts.
    std::array<std::uint8_t, relay_read_size> buffer{};
    asio::steady_timer idle_timer;
    // Moved forward after each chunk delivered in either direction; the timer itself is left
    // alone.
    Clock::time_point idle_at;
    asio::cancellation_signal stop_watch;

    void push(PumpEvent event) { events.push(std::move(event)); }

    // Must not be called while a local read is pending, as both would write into `buffer`.
    void read_local(tcp::socket& local) {
        local.async_read_some(asio::buffer(buffer), asio::bind_executor(strand, [self = shared_from_this()](
                                                                                    const boost::system::error_code& error, std::size_t size) {
            self->push(PumpEvent{PumpEvent::Kind::local, error, size, {}});
        }));
    }

    // Moving the timer only moves the deadline; the wait catches up when it ends.
    void watch_idle() {
        idle_timer.expires_at(idle_at);
        idle_timer.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
            if (error) return;
            // With an idle limit of 60 s, bytes delivered at 45 s move `idle_at` to 105 s. The
            // timer still ends at 60 s, finds 60 < 105 and waits again until 105 s. This spares a
            // cancel and a new wait for every chunk.
            if (Clock::now() < self->idle_at) {
                self->watch_idle();
                return;
            }
            self->push(PumpEvent{PumpEvent::Kind::idle, {}, 0, {}});
        });
    }

    void watch_stop(core::StopReceiver stop) {
        // The receiver and the state are parameters, not captures: parameters live in the
        // coroutine's frame, while captures would die with the lambda object when `watch_stop`
        // returns.
        auto watch = [](core::StopReceiver receiver, std::shared_ptr<PumpState> self) -> asio::awaitable<void> {
            (void)co_await receiver.changed();
            self->push(PumpEvent{PumpEvent::Kind::stop, {}, 0, {}});
        };
        asio::co_spawn(strand, watch(std::move(stop), shared_from_this()),
                       asio::bind_cancellation_slot(stop_watch.slot(), asio::detached));
    }

    // Asks the stop watch and the idle timer to end early. Each holds a shared pointer to the
    // state, which would otherwise stay alive until a stop or the idle limit.
    void end() {
        stop_watch.emit(asio::cancellation_type::terminal);
        idle_timer.cancel();
    }
};

enum class Step { go_on, closing };

// Writes all of `bytes` or fails. The string is held by reference, so the caller must keep it
// alive until this has been awaited.
asio::awaitable<Result<void>> write_local(tcp::socket& local, const std::string& bytes, std::chrono::milliseconds limit) {
    const StepDeadline deadline(local.get_executor(), limit, [&local] {
        boost::system::error_code ignored;
        local.close(ignored);
    });
    auto [error, written] = co_await asio::async_write(local, asio::buffer(bytes), asio::as_tuple(asio::use_awaitable));
    (void)written;
    // The deadline comes first, because a write ended by closing the socket also sets `error`.
    if (deadline.expired()) co_return fail(std::string(timed_out_text));
    if (error) co_return fail(error_text(error));
    co_return Result<void>{};
}

// One frame of the relay; the data read goes on once it is passed on.
asio::awaitable<Result<Step>> on_frame(const RelayFrame& frame, tcp::socket& local, RelayConnection& data,
                                       PumpState& state, const RelayTimes& times) {
    using Kind = RelayFrame::Kind;
    switch (frame.kind) {
    case Kind::binary: {
        if (frame.bytes.empty()) co_return fail(std::string("Invalid data frame"));
        if (auto written = co_await write_local(local, frame.bytes, times.data_send); !written) co_return fail(written.error());
        // Set only after the write has succeeded, so a local server that accepts nothing does not
        // count as activity.
        state.idle_at = Clock::now() + times.idle;
        data.read_more();
        co_return Step::go_on;
    }
    case Kind::text:
        co_return fail(std::string("Invalid data frame"));
    case Kind::ping:  // answered by the WebSocket layer as it was read
    case Kind::pong:
        // `idle_at` stays where it is, so a stream that sees only pings and pongs still falls
        // idle.
        co_return Step::go_on;
    case Kind::close:
    case Kind::end:
        co_return Step::closing;
    case Kind::error:
        // For this kind, `bytes` holds the error's text and not data.
        co_return fail(frame.bytes);
    }
    co_return Step::closing;
}

asio::awaitable<Result<Step>> on_local_read(const PumpEvent& event, tcp::socket& local, RelayConnection& data,
                                            PumpState& state, const RelayTimes& times) {
    // The local server finishing its side is a normal end; any other read error fails the stream.
    if (event.error == asio::error::eof) co_return Step::closing;
    if (event.error) co_return fail(error_text(event.error));
    // The span points into `buffer`, which the next local read overwrites, so that read is started
    // only after this send has been awaited.
    const auto sent = co_await data.send_binary(std::span(state.buffer.data(), event.size), times.data_send);
    if (!sent) co_return fail(sent.error());
    state.idle_at = Clock::now() + times.idle;
    state.read_local(local);
    co_return Step::go_on;
}

asio::awaitable<Result<Step>> on_event(const PumpEvent& event, tcp::socket& local, RelayConnection& data, PumpState& state,
                                       const RelayTimes& times) {
    switch (event.kind) {
    case PumpEvent::Kind::stop:
        co_return Step::closing;
    case PumpEvent::Kind::idle:
        co_return fail(std::string("Stream idle timeout"));
    case PumpEvent::Kind::local:
        co_return co_await on_local_read(event, local, data, state, times);
    case PumpEvent::Kind::frame:
        co_return co_await on_frame(event.frame, local, data, state, times);
    }
    co_return Step::closing;
}

asio::awaitable<Result<void>> pump_events(tcp::socket& local, RelayConnection& data, const core::StopReceiver& stop,
                                          PumpState& state, const RelayTimes& times) {
    for (;;) {
        // Checked before each pop, so a requested stop does not have to wait behind events already
        // queued.
        if (stop.stop_requested()) co_return Result<void>{};
        std::optional<PumpEvent> event = co_await state.events.pop();
        if (!event) co_return fail(std::string("Stream aborted"));
        auto step = co_await on_event(*event, local, data, state, times);
        if (!step) co_return fail(step.error());
        if (*step == Step::closing) co_return Result<void>{};
    }
}

}  // namespace

asio::awaitable<Result<void>> pump_relay_stream(tcp::socket& local, RelayConnection& data, core::StopReceiver stop,
                                                RelayTimes times) {
    // Keeps a cancellation from being thrown at the next `co_await`, so the steps below end
    // through their results and `end` is still reached.
    co_await asio::this_coro::throw_if_cancelled(false);
    auto state = std::make_shared<PumpState>(co_await asio::this_coro::executor);
    // Has to be set before `watch_idle`, which takes the timer's expiry from it.
    state->idle_at = Clock::now() + times.idle;
    state->watch_idle();
    state->watch_stop(stop);
    // The weak pointer keeps the connection's callback from prolonging the state's life; a frame
    // that arrives once the state is gone is dropped.
    data.deliver_to([weak = std::weak_ptr<PumpState>(state)](RelayFrame frame) {
        if (auto self = weak.lock()) self->push(PumpEvent{PumpEvent::Kind::frame, {}, 0, std::move(frame)});
    });
    // One read on each side starts the loop; after that the event handlers start each further
    // read.
    state->read_local(local);
    data.read_more();
    auto outcome = co_await pump_events(local, data, stop, *state, times);
    state->end();
    if (!outcome) co_return outcome;
    // A clean end: the local side learns of it, the relay gets a close frame.
    boost::system::error_code ignored;
    // Closes only the sending half: the local server reads the bytes already written and then the
    // end of the stream. An error is ignored, since the socket may already be disconnected.
    local.shutdown(tcp::socket::shutdown_send, ignored);
    co_await data.close(times.closing_step);
    co_return Result<void>{};
}

}  // namespace ruvo::relay
