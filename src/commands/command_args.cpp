/*
 * Finds and checks the keyed arguments of a call. Typed reading through read_command_arg and the
 * record checks here both start at find_keyed_arg, so a missing key or a raw body fails with the
 * same words on either path. For a row without a body, read_unbound_arg picks the reader by the
 * argument's kind and keeps only success or the error.
 */
#include "commands/command_args.hpp"

#include <cstdint>
#include <map>

#include <fmt/format.h>

#include "core/paths.hpp"

namespace ruvo::commands {
namespace {

using Json = nlohmann::ordered_json;

template <class T>
Result<void> read_as(const ArgumentRequest& request) {
    // Goes through the same template as a bound body, so the error text is the same too.
    auto value = read_command_arg<T>(request);
    if (!value) return fail(std::move(value.error()));
    return {};
}

std::string record_expectation(std::string_view type) {
    // The one internally tagged record among the argument kinds.
    if (type == "CrashFixCommand") return fmt::format("internally tagged enum {}", type);
    return fmt::format("struct {}", type);
}

// An array passes as well as an object. Null does not, so a required record sent as null fails
// here.
Result<void> check_record_shape(std::string_view type, const Json& value) {
    if (value.is_object() || value.is_array()) return {};
    return fail(json::detail::invalid_type_text(json::detail::describe_value(value), record_expectation(type)));
}

Result<void> check_record_list(std::string_view type, const Json& value) {
    if (!value.is_array()) return fail(json::detail::invalid_type_text(json::detail::describe_value(value), "a sequence"));
    for (const auto& element : value) {
        // The first bad element ends the check, and its reason is returned without its position:
        // [{}, 5] fails with the reason for 5. An empty list passes.
        if (auto checked = check_record_shape(type, element); !checked) return checked;
    }
    return {};
}

Result<void> read_unbound_record(const ArgumentRequest& request, const ArgSpec& arg) {
    auto found = find_keyed_arg(request, arg.optional());
    if (!found) return fail(std::move(found.error()));
    // Only an optional argument that is absent or null gets here as nullptr; a required one has
    // already failed or has a value.
    if (*found == nullptr) return {};
    auto checked = arg.kind == ArgKind::record_list ? check_record_list(arg.type, **found)
                                                    : check_record_shape(arg.type, **found);
    if (!checked) return fail(invalid_args_text(request, checked.error()));
    return {};
}

}  // namespace

std::string invalid_args_text(const ArgumentRequest& request, std::string_view reason) {
    return fmt::format("invalid args `{}` for command `{}`: {}", request.key, request.command, reason);
}

// The pointer refers into the call's payload, so it is valid only while that payload is neither
// moved nor changed.
Result<const Json*> find_keyed_arg(const ArgumentRequest& request, bool optional) {
    // Tested before `optional` is looked at, so a raw body fails even an argument that could be
    // left out.
    if (std::holds_alternative<RawBody>(request.call.payload)) {
        return fail(invalid_args_text(
            request, fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                                 request.command, request.key)));
    }
    const Json& payload = std::get<Json>(request.call.payload);
    const Json* value = nullptr;
    if (payload.is_object()) {
        const auto found = payload.find(request.key);
        if (found != payload.end()) value = &*found;
    }
    if (value == nullptr && !optional) {
        // For key `id` of command `remove_account` the full text is "invalid args `id` for command
        // `remove_account`: command remove_account missing required key id".
        return fail(invalid_args_text(
            request, fmt::format("command {} missing required key {}", request.command, request.key)));
    }
    // A null under a required key is returned as a value instead, leaving the reader to judge it
    // by the type it expects.
    if (value != nullptr && value->is_null() && optional) return nullptr;
    return value;
}

Result<void> check_page_paths(const ArgSpec& arg, const std::string& text) {
    if (!arg.page_path) return {};
    return core::require_absolute_path(text);
}

Result<void> check_page_paths(const ArgSpec& arg, const std::optional<std::string>& text) {
    // An optional path that was not sent has nothing to check and passes.
    if (!text) return {};
    return check_page_paths(arg, *text);
}

Result<void> check_page_paths(const ArgSpec& arg, const std::vector<std::string>& texts) {
    for (const std::string& text : texts) {
        // Each text goes through the single-text overload, which tests page_path; the first
        // failure is returned and an empty list passes.
        if (auto checked = check_page_paths(arg, text); !checked) return checked;
    }
    return {};
}

Result<void> read_unbound_arg(const ArgumentRequest& request, const ArgSpec& arg) {
    switch (arg.kind) {
    case ArgKind::text: return read_as<std::string>(request);
    case ArgKind::opt_text: return read_as<std::optional<std::string>>(request);
    case ArgKind::boolean: return read_as<bool>(request);
    case ArgKind::opt_boolean: return read_as<std::optional<bool>>(request);
    case ArgKind::u8: return read_as<std::uint8_t>(request);
    case ArgKind::u16: return read_as<std::uint16_t>(request);
    case ArgKind::u32: return read_as<std::uint32_t>(request);
    case ArgKind::u64: return read_as<std::uint64_t>(request);
    case ArgKind::i32: return read_as<std::int32_t>(request);
    case ArgKind::i64: return read_as<std::int64_t>(request);
    case ArgKind::opt_u16: return read_as<std::optional<std::uint16_t>>(request);
    case ArgKind::opt_u64: return read_as<std::optional<std::uint64_t>>(request);
    case ArgKind::text_list: return read_as<std::vector<std::string>>(request);
    case ArgKind::opt_text_list: return read_as<std::optional<std::vector<std::string>>>(request);
    case ArgKind::json_list: return read_as<std::vector<Json>>(request);
    case ArgKind::text_map: return read_as<std::map<std::string, std::string>>(request);
    // Records have no C++ type to read into here, so only their outer shape is checked.
    case ArgKind::record:
    case ArgKind::opt_record:
    case ArgKind::record_list: return read_unbound_record(request, arg);
    case ArgKind::app:
    case ArgKind::window:
    case ArgKind::state:
    case ArgKind::raw_request: break;
    }
    return {};  // injected: nothing to read from the payload
}

}  // namespace ruvo::commands
