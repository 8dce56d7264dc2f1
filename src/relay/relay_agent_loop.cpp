// The agent loop takes one event at a time from one queue on the control connection's strand:
// control frames (read one at a time), heartbeats, the stop signal and the ends of its streams.

#include <algorithm>
#include <thread>
#include <vector>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>

#include "core/await_on.hpp"
#include "core/runtime_asio.hpp"
#include "core/strand_queue.hpp"
#include "relay/relay_agent.hpp"
#include "relay/relay_protocol.hpp"
#include "relay/relay_stream.hpp"

namespace ruvo::relay {
namespace {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

struct LoopEvent {
    enum class Kind { frame, heartbeat, stop, stream_ended, grace_over };
    Kind kind = Kind::stop;
    RelayFrame frame;
    std::uint64_t stream = 0;
};

struct LoopState : std::enable_shared_from_this<LoopState> {
    explicit LoopState(const asio::any_io_executor& on) : strand(on), events(on), heartbeat(on) {}

    asio::any_io_executor strand;
    core::StrandQueue<LoopEvent> events;
    asio::steady_timer heartbeat;
    Clock::time_point next_beat;
    asio::cancellation_signal stop_watch;

    void push(LoopEvent event) { events.push(std::move(event)); }

    void beat_at(Clock::time_point when) {
        next_beat = when;
        heartbeat.expires_at(when);
        heartbeat.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
            if (!error) self->push(LoopEvent{LoopEvent::Kind::heartbeat, {}, 0});
        });
    }

    void watch_stop(core::StopReceiver stop) {
        auto watch = [](core::StopReceiver receiver, std::shared_ptr<LoopState> self) -> asio::awaitable<void> {
            (void)co_await receiver.changed();
            self->push(LoopEvent{LoopEvent::Kind::stop, {}, 0});
        };
        asio::co_spawn(strand, watch(std::move(stop), shared_from_this()),
                       asio::bind_cancellation_slot(stop_watch.slot(), asio::detached));
    }

    void end() {
        stop_watch.emit(asio::cancellation_type::terminal);
        heartbeat.cancel();
    }
};

// A stream's own thread and context. A player's bytes hop between its two sockets many times a
// second; on the shared task workers every hop woke another thread, which cost most of the
// throughput, so each stream keeps its hops on one thread.
struct StreamThread {
    asio::io_context io{1};
    std::thread thread;
};

// The running streams. Dropping the set aborts them all.
class StreamSet {
public:
    explicit StreamSet(std::shared_ptr<LoopState> loop) : loop_(std::move(loop)) {}
    StreamSet(const StreamSet&) = delete;
    StreamSet& operator=(const StreamSet&) = delete;
    ~StreamSet() {
        abort_all();
        // An aborted stream ends at its next step, bounded by that step's limit; the loop is not
        // held up for it.
        for (auto& stream : streams_) stream.runner->thread.detach();
    }

    std::size_t size() const { return streams_.size(); }
    bool empty() const { return streams_.empty(); }

    void start(const RelayConfig& config, std::string id, const core::StopReceiver& stop, const RelayTimes& times) {
        Stream stream{++last_key_, std::make_shared<StreamThread>(), std::make_shared<asio::cancellation_signal>()};
        auto ended = [loop = loop_, key = stream.key](std::exception_ptr, Result<void>) {
            loop->push(LoopEvent{LoopEvent::Kind::stream_ended, {}, key});  // the outcome is not reported
        };
        asio::co_spawn(stream.runner->io, relay_stream_task(config, std::move(id), stop, times),
                       asio::bind_cancellation_slot(stream.abort->slot(), asio::bind_executor(loop_->strand, std::move(ended))));
        // The thread shares its context, so that a detached one keeps it until its last handler ran.
        stream.runner->thread = std::thread([runner = stream.runner] { runner->io.run(); });
        streams_.push_back(std::move(stream));
    }

    // The stream has ended: its context runs out of work at once.
    void collect(std::uint64_t key) {
        const auto found = std::ranges::find(streams_, key, &Stream::key);
        if (found == streams_.end()) return;
        found->runner->thread.join();
        streams_.erase(found);
    }

    void abort_all() {
        for (const auto& stream : streams_) {
            asio::dispatch(stream.runner->io.get_executor(), [abort = stream.abort] { abort->emit(asio::cancellation_type::terminal); });
        }
    }

private:
    struct Stream {
        std::uint64_t key = 0;
        std::shared_ptr<StreamThread> runner;
        std::shared_ptr<asio::cancellation_signal> abort;
    };
    std::shared_ptr<LoopState> loop_;
    std::vector<Stream> streams_;
    std::uint64_t last_key_ = 0;
};

bool is_connection_id(std::string_view id) {
    return id.size() == 64 && std::ranges::all_of(id, [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

struct Serving {
    RelayConnection& control;
    const RelayConfig& config;
    const core::StopReceiver& stop;
    const RelayTimes& times;
    LoopState& state;
    StreamSet& streams;
    Clock::time_point last_pong = Clock::now();
};

enum class Next { serve, leave };

Result<Next> on_control_text(Serving& serving, const std::string& text) {
    auto control = read_relay_control(text);
    if (!control) return fail(control.error());
    const auto* connect = std::get_if<control::Connect>(&*control);
    if (connect == nullptr) return fail(std::string("Unexpected relay message"));
    if (!is_connection_id(connect->id)) return fail(std::string("Invalid connection ID"));
    // A request beyond the limit is dropped unanswered: the relay gives up on it by itself.
    if (serving.streams.size() < max_relay_streams) {
        serving.streams.start(serving.config, connect->id, serving.stop, serving.times);
    }
    serving.control.read_more();
    return Next::serve;
}

Result<Next> on_control_frame(Serving& serving, const RelayFrame& frame) {
    using Kind = RelayFrame::Kind;
    switch (frame.kind) {
    case Kind::text:
        if (frame.bytes.size() > max_control_text) return fail(std::string("Invalid relay control frame"));
        return on_control_text(serving, frame.bytes);
    case Kind::binary:
    case Kind::error:
        return fail(std::string("Invalid relay control frame"));
    case Kind::ping:  // answered by the WebSocket layer as it was read
        return Next::serve;
    case Kind::pong:
        serving.last_pong = Clock::now();
        return Next::serve;
    case Kind::close:
    case Kind::end:
        return fail(std::string("Relay disconnected"));
    }
    return fail(std::string("Relay disconnected"));
}

asio::awaitable<Result<Next>> on_heartbeat(Serving& serving) {
    if (Clock::now() - serving.last_pong >= serving.times.heartbeat_expiry) co_return fail(std::string("Relay heartbeat expired"));
    if (auto sent = co_await serving.control.send_ping(serving.times.control_send); !sent) co_return fail(sent.error());
    serving.state.beat_at(serving.state.next_beat + serving.times.heartbeat);
    co_return Next::serve;
}

asio::awaitable<Result<void>> serve(Serving& serving) {
    for (;;) {
        if (serving.stop.stop_requested()) co_return Result<void>{};
        std::optional<LoopEvent> event = co_await serving.state.events.pop();
        if (!event) co_return fail(std::string("Relay agent aborted"));
        Result<Next> next = Next::serve;
        switch (event->kind) {
        case LoopEvent::Kind::stop:
            co_return Result<void>{};
        case LoopEvent::Kind::stream_ended:
            serving.streams.collect(event->stream);
            break;
        case LoopEvent::Kind::grace_over:
            break;
        case LoopEvent::Kind::heartbeat:
            next = co_await on_heartbeat(serving);
            break;
        case LoopEvent::Kind::frame:
            next = on_control_frame(serving, event->frame);
            break;
        }
        if (!next) co_return fail(next.error());
    }
}

// Every stream ended and awaited; other events are of no interest any more. After a stop the
// streams see the same signal and close their connections themselves, so they get the time of
// their closing steps before the rest are aborted.
asio::awaitable<bool> end_streams(LoopState& state, StreamSet& streams, std::chrono::milliseconds grace) {
    asio::steady_timer grace_timer(state.strand, grace);
    if (grace.count() > 0 && !streams.empty()) {
        grace_timer.async_wait([self = state.shared_from_this()](const boost::system::error_code& error) {
            if (!error) self->push(LoopEvent{LoopEvent::Kind::grace_over, {}, 0});
        });
    } else {
        streams.abort_all();
    }
    while (!streams.empty()) {
        std::optional<LoopEvent> event = co_await state.events.pop();
        if (!event) co_return false;
        if (event->kind == LoopEvent::Kind::stream_ended) streams.collect(event->stream);
        if (event->kind == LoopEvent::Kind::grace_over) streams.abort_all();
    }
    grace_timer.cancel();
    co_return true;
}

asio::awaitable<Result<void>> agent_loop_on_strand(RelayConnection control, RelayConfig config, core::StopReceiver stop,
                                                   RelayTimes times) {
    co_await asio::this_coro::throw_if_cancelled(false);
    auto state = std::make_shared<LoopState>(control.executor());
    StreamSet streams(state);
    state->beat_at(Clock::now());
    state->watch_stop(stop);
    control.deliver_to([weak = std::weak_ptr<LoopState>(state)](RelayFrame frame) {
        if (auto self = weak.lock()) self->push(LoopEvent{LoopEvent::Kind::frame, std::move(frame), 0});
    });
    control.read_more();
    Serving serving{control, config, stop, times, *state, streams};
    auto outcome = co_await serve(serving);
    state->end();
    // Dropped from outside: no closing steps, the streams go with the set.
    const bool aborted = !outcome && outcome.error() == "Relay agent aborted";
    const auto grace = outcome ? 2 * times.closing_step : std::chrono::milliseconds(0);
    if (aborted || !co_await end_streams(*state, streams, grace)) co_return outcome;
    co_await control.close(times.closing_step);
    co_return outcome;
}

}  // namespace

asio::awaitable<Result<void>> relay_agent_loop(RelayConnection control, RelayConfig config, core::StopReceiver stop,
                                               RelayTimes times) {
    const auto strand = control.executor();
    co_return co_await core::await_on(strand, agent_loop_on_strand(std::move(control), std::move(config), std::move(stop), times));
}

}  // namespace ruvo::relay
