/*
 * Turns a command's payload into a JSON object, picks text members out of it and sends a JSON
 * value back. A bad payload or a missing required text comes back as a failed Result.
 */
#include "shell/detail/args.hpp"

#include <fmt/format.h>

namespace ruvo::shell::detail {

Result<nlohmann::json> object_args(const CommandCall& call) {
    const auto* json = std::get_if<JsonArgs>(&call.payload);
    if (!json) return fail(fmt::format("command {} takes JSON arguments", call.name));
    // The `false` turns parse exceptions off: malformed text such as `{` yields a discarded value,
    // which the next check catches.
    auto parsed = nlohmann::json::parse(json->text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return fail(fmt::format("command {} takes a JSON object of arguments", call.name));
    }
    return parsed;
}

Result<std::string> text_arg(const nlohmann::json& args, std::string_view key, std::string_view command) {
    const auto found = args.find(key);
    if (found == args.end()) return fail(fmt::format("invalid args `{}` for command `{}`: missing required key {}", key, command, key));
    if (!found->is_string()) return fail(fmt::format("invalid args `{}` for command `{}`: expected a string", key, command));
    return found->get<std::string>();
}

std::optional<std::string> optional_text(const nlohmann::json& args, std::string_view key) {
    const auto found = args.find(key);
    // Any non-string counts as absent, so a member holding `5` gives nothing rather than an error.
    if (found == args.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

void resolve_json(const CommandCall& call, const nlohmann::json& value) {
    // Invalid UTF-8 becomes U+FFFD here; the default handler would throw.
    call.answer.resolve(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace ruvo::shell::detail
