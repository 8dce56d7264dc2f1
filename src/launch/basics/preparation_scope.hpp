#pragma once
// Preparation scopes and the cancel command, for coroutines on the runtime (this header's job
// is Boost.Asio). A scope races its work against a watcher of the generation; the first to
// finish decides, and a cancelled scope's work is abandoned at its pending await through the
// Asio cancellation slot the race hands it (an aborted await is reported as "LAUNCH_CANCELLED").

#include <concepts>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include "core/result.hpp"
#include "launch/basics/preparation.hpp"

namespace ruvo::launch {

// One registered scope: counted in the record's active scopes from `enter` until it is
// destroyed, which ends the scope and wakes every cancel that waits for it.
class PreparationRegistration {
public:
    // None when `requested` is given and is not the current generation.
    static std::optional<PreparationRegistration> enter(std::optional<std::uint64_t> requested);

    PreparationRegistration(PreparationRegistration&& other) noexcept;
    PreparationRegistration& operator=(PreparationRegistration&&) = delete;
    ~PreparationRegistration();

    const LaunchStop& stop() const { return stop_; }

private:
    explicit PreparationRegistration(LaunchStop stop) : stop_(std::move(stop)) {}
    LaunchStop stop_;
    bool active_ = true;
};

// Finishes when `stop`'s generation stops being current; never finishes for a default stop.
// Cancelling its await (the race does when the work wins) ends it early.
boost::asio::awaitable<void> wait_for_launch_stop(LaunchStop stop);

// Body of `cancel_launch_preparation`: moves the generation on, then answers once every scope of
// the old or an older generation has ended. Scopes begun afterwards do not delay it.
boost::asio::awaitable<void> cancel_launch_preparation();

namespace preparation_detail {

// Result<T> of a work whose call gives awaitable<Result<T>>.
template <class W>
using WorkResult = typename std::invoke_result_t<W, LaunchStop>::value_type;

template <class T>
boost::asio::awaitable<Result<T>> run_work_reporting_abort(boost::asio::awaitable<Result<T>> work) {
    try {
        co_return co_await std::move(work);
    } catch (const boost::system::system_error& error) {
        // An await the race cancelled: the work was stopped, not broken.
        if (error.code() == boost::asio::error::operation_aborted) co_return launch_cancelled();
        throw;
    }
}

template <class T>
boost::asio::awaitable<Result<T>> race_scope(LaunchStop stop, boost::asio::awaitable<Result<T>> work) {
    using namespace boost::asio::experimental::awaitable_operators;
    // The watcher goes first, so a wake-up that finds both ready is read as the cancel.
    std::variant<std::monostate, Result<T>> outcome =
        co_await (wait_for_launch_stop(stop) || run_work_reporting_abort(std::move(work)));
    if (outcome.index() == 0) co_return launch_cancelled();
    co_return std::get<1>(std::move(outcome));
}

}  // namespace preparation_detail

// Runs `work(stop)` in a scope of the current generation and gives its outcome, or
// "LAUNCH_CANCELLED" when the generation moves on first. With `requested` given and not
// current, `work` is never called. `work` returns boost::asio::awaitable<Result<T>>; it should
// pass the LaunchStop on to whatever it calls (check_launch_cancelled, transfers, hashing).
template <class Work>
    requires std::invocable<Work, LaunchStop>
boost::asio::awaitable<preparation_detail::WorkResult<Work>> run_in_launch_preparation(
    std::optional<std::uint64_t> requested, Work work) {
    using T = typename preparation_detail::WorkResult<Work>::value_type;
    std::optional<PreparationRegistration> scope = PreparationRegistration::enter(requested);
    if (!scope) co_return launch_cancelled();
    const LaunchStop stop = scope->stop();
    // Watcher and work share one strand, so the race's cancellation never crosses threads.
    auto strand = boost::asio::make_strand(co_await boost::asio::this_coro::executor);
    co_return co_await boost::asio::co_spawn(
        strand, preparation_detail::race_scope<T>(stop, std::invoke(std::move(work), stop)),
        boost::asio::use_awaitable);
}

}  // namespace ruvo::launch
