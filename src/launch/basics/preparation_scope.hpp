#pragma once
// Preparation scopes and the cancel command, for coroutines on the runtime (this header's job
// is Boost.Asio). A scope races its work against a watcher of the generation; the first to
// finish decides, and a cancelled scope's work is abandoned at its pending await through the
// Asio cancellation slot the race hands it (an aborted await is reported as "LAUNCH_CANCELLED").

#include <concepts>
#include <functional>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>

#include "core/await_on.hpp"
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

// An await of the work that the race cancelled means the work was stopped, not broken; an
// abort the work met on its own stays the error it is.
// No exception leaves the work: one thrown across the race never reached its awaiting caller
// (g++ 12 with Asio 1.81), and a scope that never ends would hold every cancel for ever. An
// exception becomes the work's error text; an await the race cancelled becomes the cancel.
template <class T>
boost::asio::awaitable<Result<T>> run_work_reporting_abort(boost::asio::awaitable<Result<T>> work) {
    // Taken before the work runs: a handle whose reading follows the frame's state.
    const boost::asio::cancellation_state state = co_await boost::asio::this_coro::cancellation_state;
    try {
        co_return co_await std::move(work);
    } catch (const boost::system::system_error& error) {
        const bool stopped_by_race = state.cancelled() != boost::asio::cancellation_type::none;
        if (error.code() == boost::asio::error::operation_aborted && stopped_by_race) co_return launch_cancelled();
        co_return fail(error.what());
    } catch (const std::exception& error) {
        co_return fail(error.what());
    } catch (...) {
        co_return fail("The preparation step ended with an unknown exception.");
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

// The work held as one type per result, so the scope's coroutine frame never holds a closure
// type of its caller (which would have no linkage in a unity batch).
template <class T>
using ScopeWork = std::move_only_function<boost::asio::awaitable<Result<T>>(LaunchStop)>;

template <class T>
boost::asio::awaitable<Result<T>> run_scope(std::optional<std::uint64_t> requested, ScopeWork<T> work) {
    std::optional<PreparationRegistration> scope = PreparationRegistration::enter(requested);
    if (!scope) co_return launch_cancelled();
    const LaunchStop stop = scope->stop();
    // Watcher and work share one strand, so the race's cancellation never crosses threads.
    auto strand = boost::asio::make_strand(co_await boost::asio::this_coro::executor);
    co_return co_await core::await_on(strand, race_scope<T>(stop, work(stop)));
}

}  // namespace preparation_detail

// Runs `work(stop)` in a scope of the current generation and gives its outcome, or
// "LAUNCH_CANCELLED" when the generation moves on first. An exception of the work is answered
// as its what() text. With `requested` given and not
// current, `work` is never called. `work` returns boost::asio::awaitable<Result<T>>; it should
// pass the LaunchStop on to whatever it calls (check_launch_cancelled, transfers, hashing).
// The scope is entered when the returned awaitable is first awaited.
template <class Work>
    requires std::invocable<Work, LaunchStop>
boost::asio::awaitable<preparation_detail::WorkResult<Work>> run_in_launch_preparation(
    std::optional<std::uint64_t> requested, Work work) {
    using T = typename preparation_detail::WorkResult<Work>::value_type;
    return preparation_detail::run_scope<T>(requested, preparation_detail::ScopeWork<T>(std::move(work)));
}

}  // namespace ruvo::launch
