#pragma once
// Binding a body to a row of the command table. The body's parameters are checked against the
// row's arguments at compile time, read from the call in the row's order, and the body's value
// or error text becomes the call's answer. Brings in Boost.Asio for the bodies that await, so
// only the dispatcher and tests include it.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "commands/call.hpp"
#include "commands/command_args.hpp"
#include "commands/command_table.hpp"
#include "core/app_handle.hpp"
#include "core/json/json.hpp"
#include "core/managed_states.hpp"
#include "core/raw_request.hpp"
#include "core/rejection.hpp"
#include "core/runtime_asio.hpp"

namespace ruvo::commands {

using RowRunner = void (*)(CommandCall&);

// Runs `runner` on this thread, or, for a task, moves the call into a new task on the runtime
// and returns at once; a task whose body blocks goes to the blocking pool instead.
void run_in_form(RunsOn form, RowRunner runner, CommandCall& call, bool body_blocks = false);

// Reads the keyed arguments of a row that has no body, then answers that this version does
// not have it.
void run_unbound(const CommandRow& row, CommandCall& call);

namespace detail {

template <class F>
struct Signature;
template <class R, class... Ps>
struct Signature<R (*)(Ps...)> {
    using Return = R;
    using Params = std::tuple<Ps...>;
};
template <class R, class... Ps>
struct Signature<R (*)(Ps...) noexcept> : Signature<R (*)(Ps...)> {};
template <class C, class R, class... Ps>
struct Signature<R (C::*)(Ps...) const> : Signature<R (*)(Ps...)> {};
template <class C, class R, class... Ps>
struct Signature<R (C::*)(Ps...) const noexcept> : Signature<R (*)(Ps...)> {};
template <class F>
    requires requires { &F::operator(); }
struct Signature<F> : Signature<decltype(&F::operator())> {};

template <class T>
inline constexpr bool is_awaitable_v = false;
template <class T, class E>
inline constexpr bool is_awaitable_v<boost::asio::awaitable<T, E>> = true;
template <class T>
struct Awaited {
    using type = T;
};
template <class T, class E>
struct Awaited<boost::asio::awaitable<T, E>> {
    using type = T;
};

template <class T>
inline constexpr bool is_result_v = false;
template <class T>
inline constexpr bool is_result_v<std::expected<T, std::string>> = true;

template <class T>
inline constexpr bool is_rejectable_v = false;
template <class T>
inline constexpr bool is_rejectable_v<core::Rejectable<T>> = true;

template <class T>
inline constexpr bool is_vector_v = false;
template <class T, class A>
inline constexpr bool is_vector_v<std::vector<T, A>> = true;

template <class T>
concept TextMap = requires {
    typename T::key_type;
    typename T::mapped_type;
} && std::is_same_v<typename T::key_type, std::string> && std::is_same_v<typename T::mapped_type, std::string>;

// A record type for the row's record name: one with a json_fields table of that name, or a
// class that reads itself through from_json_value.
template <class T>
constexpr bool record_named(std::string_view type) {
    if constexpr (json::detail::HasFields<T>) {
        return json::detail::table_of<T>.name == type;
    } else {
        return std::is_class_v<T> && HasOwnReader<T>;
    }
}

template <class P>
constexpr bool keyed_fits(const ArgSpec& arg) {
    using std::is_same_v;
    switch (arg.kind) {
    case ArgKind::text: return is_same_v<P, std::string>;
    case ArgKind::opt_text: return is_same_v<P, std::optional<std::string>>;
    case ArgKind::boolean: return is_same_v<P, bool>;
    case ArgKind::opt_boolean: return is_same_v<P, std::optional<bool>>;
    case ArgKind::u8: return is_same_v<P, std::uint8_t>;
    case ArgKind::u16: return is_same_v<P, std::uint16_t>;
    case ArgKind::u32: return is_same_v<P, std::uint32_t>;
    case ArgKind::u64: return is_same_v<P, std::uint64_t>;
    case ArgKind::i32: return is_same_v<P, std::int32_t>;
    case ArgKind::i64: return is_same_v<P, std::int64_t>;
    case ArgKind::opt_u16: return is_same_v<P, std::optional<std::uint16_t>>;
    case ArgKind::opt_u64: return is_same_v<P, std::optional<std::uint64_t>>;
    case ArgKind::text_list: return is_same_v<P, std::vector<std::string>>;
    case ArgKind::opt_text_list: return is_same_v<P, std::optional<std::vector<std::string>>>;
    case ArgKind::json_list: return is_same_v<P, std::vector<nlohmann::ordered_json>>;
    case ArgKind::text_map: return TextMap<P>;
    case ArgKind::record: return record_named<P>(arg.type);
    case ArgKind::opt_record:
        if constexpr (is_optional_v<P>) return record_named<typename P::value_type>(arg.type);
        return false;
    case ArgKind::record_list:
        if constexpr (is_vector_v<P>) return record_named<typename P::value_type>(arg.type);
        return false;
    default: return false;
    }
}

using SharedApp = std::shared_ptr<core::AppHandle>;

template <class P>
constexpr bool injected_fits(const ArgSpec& arg) {
    using T = std::remove_reference_t<P>;
    switch (arg.kind) {
    // A body whose work outlives the call (a detached task) keeps the handle alive itself.
    case ArgKind::app: return std::is_same_v<P, core::AppHandle&> || std::is_same_v<P, SharedApp>;
    case ArgKind::window: return std::is_same_v<P, core::WindowHandle&>;
    case ArgKind::state:
        if constexpr (std::is_lvalue_reference_v<P> && !std::is_const_v<T> && core::ManagedState<T>) {
            return T::managed_state_name == arg.type;
        }
        return false;
    case ArgKind::raw_request: return std::is_same_v<P, core::RawRequest>;
    default: return false;
    }
}

// Keyed arguments come by value; injected ones by reference, the raw request by value.
template <class P>
constexpr bool param_fits(const ArgSpec& arg) {
    if (arg.injected()) return injected_fits<P>(arg);
    if constexpr (std::is_reference_v<P>) {
        return false;
    } else {
        return keyed_fits<P>(arg);
    }
}

// Where a read argument waits for the body.
template <class P>
struct Slot {
    P value{};
    P take() { return std::move(value); }
};
template <class T>
struct Slot<T&> {
    T* target = nullptr;
    T& take() { return *target; }
};

Result<core::AppHandle*> injected_app(const CommandCall& call);
Result<core::WindowHandle*> injected_window(const CommandCall& call);
std::string state_not_managed_text(std::string_view command, std::string_view state);
core::RawRequest take_raw_request(CommandCall& call);

template <class T>
Result<T*> injected(std::string_view command, const CommandCall& call) {
    if constexpr (std::is_same_v<T, core::AppHandle>) {
        return injected_app(call);
    } else if constexpr (std::is_same_v<T, core::WindowHandle>) {
        return injected_window(call);
    } else {
        auto state = call.context.states ? call.context.states->get<T>() : nullptr;
        if (!state) return fail(state_not_managed_text(command, T::managed_state_name));
        return state.get();  // kept alive by the registry, which the call's context holds
    }
}

template <class P>
bool fill(Slot<P>& slot, const ArgSpec& arg, std::string_view command, CommandCall& call, std::string& error) {
    if constexpr (std::is_lvalue_reference_v<P>) {
        auto target = injected<std::remove_reference_t<P>>(command, call);
        if (!target) {
            error = std::move(target.error());
            return false;
        }
        slot.target = *target;
    } else if constexpr (std::is_same_v<P, core::RawRequest>) {
        slot.value = take_raw_request(call);
    } else if constexpr (std::is_same_v<P, SharedApp>) {
        if (auto app = injected_app(call); !app) {
            error = std::move(app.error());
            return false;
        }
        slot.value = call.context.app;
    } else {
        auto value = read_command_arg<P>(ArgumentRequest{command, arg.key, call});
        if (!value) {
            error = std::move(value.error());
            return false;
        }
        if constexpr (requires(const P& read, const ArgSpec& spec) { check_page_paths(spec, read); }) {
            if (auto checked = check_page_paths(arg, *value); !checked) {
                error = std::move(checked.error());
                return false;
            }
        }
        slot.value = std::move(*value);
    }
    return true;
}

template <class T>
std::string answer_json(const T& value) {
    return json::dump_compact(json::to_json_value(value));
}

// A body's error: its text, or a JSON value it rejects with.
inline void answer_error(AnswerChannel& answer, std::string text) { answer.fail(std::move(text)); }
inline void answer_error(AnswerChannel& answer, core::Rejection rejection) {
    answer.reject_json(std::move(rejection.json));
}

template <class R>
void answer_value(AnswerChannel& answer, R&& value) {
    using V = std::remove_cvref_t<R>;
    if constexpr (is_result_v<V> || is_rejectable_v<V>) {
        if (!value) {
            answer_error(answer, std::move(value.error()));
        } else if constexpr (std::is_void_v<typename V::value_type>) {
            answer.succeed("null");
        } else {
            answer.succeed(answer_json(*value));
        }
    } else {
        answer.succeed(answer_json(value));
    }
}

// A failure the body did not expect still answers the call, so that the page is not left
// waiting for ever.
inline void answer_exception(AnswerChannel& answer, std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        answer.fail(e.what());
    } catch (...) {
        answer.fail("The command failed unexpectedly.");
    }
}

template <class Fn, class Slots>
decltype(auto) call_body(const Fn& fn, Slots& slots) {
    return std::apply([&](auto&... slot) -> decltype(auto) { return std::invoke(fn, slot.take()...); }, slots);
}

template <class Fn, class Slots>
void answer_body(const Fn& fn, Slots& slots, AnswerChannel& answer) {
    try {
        if constexpr (std::is_void_v<decltype(call_body(fn, slots))>) {
            call_body(fn, slots);
            answer.succeed("null");
        } else {
            answer_value(answer, call_body(fn, slots));
        }
    } catch (...) {
        answer_exception(answer, std::current_exception());
    }
}

// The context stays in the frame for as long as the body awaits: the slots point into it.
template <class Fn, class Slots>
boost::asio::awaitable<void> await_body(Fn fn, Slots slots, AnswerChannel answer,
                                        [[maybe_unused]] CallContext context) {
    std::exception_ptr error;
    try {
        using Value = typename Awaited<decltype(call_body(fn, slots))>::type;
        if constexpr (std::is_void_v<Value>) {
            co_await call_body(fn, slots);
            answer.succeed("null");
        } else {
            answer_value(answer, co_await call_body(fn, slots));
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (error) answer_exception(answer, error);
}

template <class Row, class Params, std::size_t... K>
constexpr bool params_fit(std::index_sequence<K...>) {
    return (param_fits<std::tuple_element_t<K, Params>>(Row::value.args[K]) && ...);
}

template <class Params>
struct SlotsOf;
template <class... Ps>
struct SlotsOf<std::tuple<Ps...>> {
    using type = std::tuple<Slot<Ps>...>;
};

template <class Row, class Slots, std::size_t... K>
bool fill_all(Slots& slots, CommandCall& call, std::string& error, std::index_sequence<K...>) {
    // In the row's order; the first that fails stops the rest.
    return (fill(std::get<K>(slots), Row::value.args[K], Row::value.name, call, error) && ...);
}

}  // namespace detail

// Reads the row's arguments from the call, runs `fn` with them and answers the call. The row
// is given as a type whose `value` is the CommandRow.
template <class Row, class Fn>
void run_bound(const Fn& fn, CommandCall& call) {
    static constexpr const CommandRow& row = Row::value;
    using Sig = detail::Signature<Fn>;
    using Params = typename Sig::Params;
    constexpr std::size_t count = std::tuple_size_v<Params>;
    static_assert(count == row.args.size(), "a body takes as many parameters as its row has arguments");
    static_assert(detail::params_fit<Row, Params>(std::make_index_sequence<count>{}),
                  "a body parameter does not fit its row's argument (see core/command_body.hpp)");

    typename detail::SlotsOf<Params>::type slots;
    std::string error;
    if (!detail::fill_all<Row>(slots, call, error, std::make_index_sequence<count>{})) {
        call.answer.fail(std::move(error));
        return;
    }
    if constexpr (detail::is_awaitable_v<typename Sig::Return>) {
        static_assert(row.runs_on == RunsOn::task, "only a task may await");
        core::spawn_awaitable(detail::await_body(fn, std::move(slots), std::move(call.answer), std::move(call.context)));
    } else {
        detail::answer_body(fn, slots, call.answer);
    }
}

}  // namespace ruvo::commands
