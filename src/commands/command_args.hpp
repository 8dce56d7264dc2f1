#pragma once
// Reading one argument of a call by its key, with the failure worded as the front end sees it:
// "invalid args `{key}` for command `{command}`: {reason}". The reasons come from the strict
// JSON reader; a record is read by its own reader: `from_json_value(json::For<T>, value)` when
// its owner declares one, else its json_fields table.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/call.hpp"
#include "commands/command_table.hpp"
#include "core/json/json.hpp"
#include "core/json/messages.hpp"
#include "core/result.hpp"

namespace ruvo::commands {

struct ArgumentRequest {
    std::string_view command;
    std::string_view key;
    const CommandCall& call;
};

std::string invalid_args_text(const ArgumentRequest& request, std::string_view reason);

// The value under the request's key. Absent (no such key, or a payload that is not an object)
// fails with the missing-key reason unless `optional`; for an optional argument absent and
// null both give nullptr. A raw body fails with the bytes-payload reason.
Result<const nlohmann::ordered_json*> find_keyed_arg(const ArgumentRequest& request, bool optional);

namespace detail {

template <class T>
concept HasOwnReader = requires(const nlohmann::ordered_json& value) {
    { from_json_value(json::For<T>{}, value) } -> std::same_as<Result<T>>;
};

template <class T>
struct ValueReader {
    static Result<T> read(const nlohmann::ordered_json& value) {
        if constexpr (HasOwnReader<T>) {
            return from_json_value(json::For<T>{}, value);
        } else {
            return json::read_value<T>(value);
        }
    }
};

template <class T>
struct ValueReader<std::optional<T>> {
    static Result<std::optional<T>> read(const nlohmann::ordered_json& value) {
        if (value.is_null()) return std::nullopt;
        auto read = ValueReader<T>::read(value);
        if (!read) return fail(std::move(read.error()));
        return std::optional<T>(std::move(*read));
    }
};

// Lists of records with readers of their own; the first element that fails fails the list.
template <class T>
    requires HasOwnReader<T>
struct ValueReader<std::vector<T>> {
    static Result<std::vector<T>> read(const nlohmann::ordered_json& value) {
        if (!value.is_array()) return fail(json::detail::invalid_type_text(json::detail::describe_value(value), "a sequence"));
        std::vector<T> out;
        for (const auto& element : value) {
            auto item = ValueReader<T>::read(element);
            if (!item) return fail(std::move(item.error()));
            out.push_back(std::move(*item));
        }
        return out;
    }
};

template <class T>
inline constexpr bool is_optional_v = false;
template <class T>
inline constexpr bool is_optional_v<std::optional<T>> = true;

}  // namespace detail

// One keyed argument as T: std::optional<...> for an optional kind.
template <class T>
Result<T> read_command_arg(const ArgumentRequest& request) {
    auto found = find_keyed_arg(request, detail::is_optional_v<T>);
    if (!found) return fail(std::move(found.error()));
    if constexpr (detail::is_optional_v<T>) {
        if (*found == nullptr) return T{};
    }
    auto value = detail::ValueReader<T>::read(**found);
    if (!value) return fail(invalid_args_text(request, value.error()));
    return value;
}

// An argument the row marks page_path: each of its texts an absolute path. Other arguments pass.
Result<void> check_page_paths(const ArgSpec& arg, const std::string& text);
Result<void> check_page_paths(const ArgSpec& arg, const std::optional<std::string>& text);
Result<void> check_page_paths(const ArgSpec& arg, const std::vector<std::string>& texts);

// A keyed argument of a row that has no body: read by its kind as the body would, the value
// then dropped. A record is only checked to be an object or an array, as its fields belong to
// a reader this version does not have.
Result<void> read_unbound_arg(const ArgumentRequest& request, const ArgSpec& arg);

}  // namespace ruvo::commands
