#pragma once
// Reading the arguments of the shell's own commands.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "shell/call.hpp"

namespace ruvo::shell::detail {

// The JSON object of a call; a raw body or another JSON type is an error.
Result<nlohmann::json> object_args(const CommandCall& call);
// A required text member: "invalid args `{key}` for command `{command}`: …" otherwise.
Result<std::string> text_arg(const nlohmann::json& args, std::string_view key, std::string_view command);
// An optional text member; nothing when missing or null.
std::optional<std::string> optional_text(const nlohmann::json& args, std::string_view key);
// Answers a call with a JSON value.
void resolve_json(const CommandCall& call, const nlohmann::json& value);

}  // namespace ruvo::shell::detail
