#pragma once
// A stop signal shared by one session's tasks: a boolean, false at first, that senders set and
// receivers read or await. Dropping the last sender counts as a change and as a stop, so a task
// whose owner went away ends instead of waiting forever. Two signals are told apart by
// identity, never by value: a late task compares its signal with the current one.
//
//     auto [stop, stopped] = core::make_stop_signal();
//     spawn_awaitable(serve(stopped));  // ... co_await stopped.stopped(); ...
//     stop.send(true);                  // or let every sender go

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include <boost/asio/awaitable.hpp>

namespace ruvo::core {

class StopReceiver;

namespace stop_signal_detail {
struct State;
}

class StopSender {
public:
    // Belongs to no signal, as does a moved-from sender: send does nothing, subscribe is not
    // allowed.
    StopSender() = default;
    StopSender(const StopSender& other);
    StopSender(StopSender&& other) noexcept = default;
    StopSender& operator=(StopSender other) noexcept;
    ~StopSender();

    // Sets the value; every send counts as a change, even of an equal value.
    void send(bool value) const;
    StopReceiver subscribe() const;

    bool same_signal(const StopSender& other) const { return state_ && state_ == other.state_; }
    bool same_signal(const StopReceiver& other) const;

private:
    friend std::pair<StopSender, StopReceiver> make_stop_signal();
    explicit StopSender(std::shared_ptr<stop_signal_detail::State> state);
    void leave();
    std::shared_ptr<stop_signal_detail::State> state_;
};

class StopReceiver {
public:
    // A copy has seen what the original has seen.
    bool value() const;
    // Every sender has gone.
    bool closed() const;
    // What holders act on: the value is true or no sender is left.
    bool stop_requested() const { return value() || closed(); }

    // Waits for a change this receiver has not yet seen, or for the last sender to go (at once
    // when that has happened already). True while a sender is left. A cancelled wait throws
    // operation_aborted and misses nothing: the change is still unseen.
    boost::asio::awaitable<bool> changed();
    // Waits until stop_requested().
    boost::asio::awaitable<void> stopped();

    bool same_signal(const StopReceiver& other) const { return state_ == other.state_; }
    bool same_signal(const StopSender& other) const { return other.same_signal(*this); }

    // Waits suspended on this signal right now, over all its receivers (for tests).
    std::size_t waiting() const;

private:
    friend class StopSender;
    friend std::pair<StopSender, StopReceiver> make_stop_signal();
    StopReceiver(std::shared_ptr<stop_signal_detail::State> state, std::uint64_t seen)
        : state_(std::move(state)), seen_(seen) {}
    boost::asio::awaitable<bool> wait_for_change();

    std::shared_ptr<stop_signal_detail::State> state_;
    std::uint64_t seen_ = 0;  // the version this receiver last looked at
};

// A new signal, false, with one sender and one receiver.
std::pair<StopSender, StopReceiver> make_stop_signal();

}  // namespace ruvo::core
