#pragma once
// How a subsystem offers command bodies to the command table without depending on it: its
// "<folder>/command_bodies.hpp" lists them as
//
//     inline constexpr auto command_bodies = std::tuple{
//         core::command_body("begin_launch_preparation", &begin_launch_preparation)};
//
// The command library checks at compile time that each name is a row of its table, that no
// row has two bodies, and that the parameters fit the row's arguments in order: keyed
// arguments by value (std::string, bool, the integer of the row's width, std::optional of
// those, std::vector, a map, a record type), injected ones as core::AppHandle& (or
// std::shared_ptr<core::AppHandle> by value, for work that outlives the call),
// core::WindowHandle&, a managed state as T& or core::RawRequest. A body answers void, a
// value, Result<void> or Result<T>; the body of an asynchronous row may also be a
// boost::asio::awaitable of those.
// A body that refuses with a JSON value answers core::Rejectable<T> (core/rejection.hpp).
//
// A task's body that blocks (files, child processes) is listed with core::blocking_command_body:
// the dispatcher then runs the whole call on the blocking pool, so it never holds a task worker.

#include <string>
#include <string_view>

namespace ruvo::core {

template <class Fn>
struct CommandBody {
    std::string_view name;
    Fn fn;
    bool blocking = false;
};

template <class Fn>
constexpr CommandBody<Fn> command_body(std::string_view name, Fn fn) {
    return {name, fn, false};
}

template <class Fn>
constexpr CommandBody<Fn> blocking_command_body(std::string_view name, Fn fn) {
    return {name, fn, true};
}

// The answer of a command whose body this version does not have.
std::string not_available_text(std::string_view command);

}  // namespace ruvo::core
