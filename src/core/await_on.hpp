#pragma once
// Awaits a coroutine that runs on another executor (a strand of its own, say), with a
// cancellation of the await handed on to it there. Asio's own co_spawn keeps the signal of that
// hand-over in the awaiting frame's cancellation slot and, when it has to post the hand-over,
// can reach that signal after the coroutine has ended and the slot was cleared (Boost 1.81: a
// use after free). Here the hand-over and the spawned coroutine share the signal, so a
// cancellation that arrives late finds an ended coroutine and does nothing.

#include <exception>
#include <memory>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace ruvo::core {

namespace await_on_detail {

// The signal that reaches the spawned coroutine, owned by everyone who may still emit on it.
struct CancelLink {
    explicit CancelLink(boost::asio::any_io_executor on) : executor(std::move(on)) {}
    boost::asio::any_io_executor executor;
    boost::asio::cancellation_signal signal;
};

// In the awaiting frame's slot: emits on the spawned coroutine's executor, never across threads.
struct ForwardCancel {
    std::shared_ptr<CancelLink> link;
    void operator()(boost::asio::cancellation_type type) const {
        boost::asio::dispatch(link->executor, [link = link, type] { link->signal.emit(type); });
    }
};

}  // namespace await_on_detail

// Runs `task` on `executor` and resumes the awaiting coroutine on its own executor with the
// task's value (or its exception). The executor is taken by reference, as co_spawn takes it: a
// converted copy among the arguments of an awaited call may be destroyed twice by g++ 12.
template <class Executor, class T>
boost::asio::awaitable<T> await_on(const Executor& executor, boost::asio::awaitable<T> task) {
    namespace asio = boost::asio;
    return asio::async_initiate<const asio::use_awaitable_t<>&, void(std::exception_ptr, T)>(
        [](auto handler, asio::any_io_executor on, asio::awaitable<T> work) {
            auto link = std::make_shared<await_on_detail::CancelLink>(on);
            auto slot = asio::get_associated_cancellation_slot(handler);
            if (slot.is_connected()) slot.assign(await_on_detail::ForwardCancel{link});
            auto finish = [handler = std::move(handler), link](std::exception_ptr error, T value) mutable {
                const auto resume_on = asio::get_associated_executor(handler);
                asio::dispatch(resume_on, [handler = std::move(handler), error, value = std::move(value)]() mutable {
                    std::move(handler)(error, std::move(value));
                });
            };
            asio::co_spawn(on, std::move(work), asio::bind_cancellation_slot(link->signal.slot(), std::move(finish)));
        },
        asio::use_awaitable, asio::any_io_executor(executor), std::move(task));
}

}  // namespace ruvo::core
