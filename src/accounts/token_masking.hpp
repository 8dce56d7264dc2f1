#pragma once
// Answer bodies are quoted into error texts the player sees and the log keeps; a body may carry
// a live credential beside the fault it shows. Everything that quotes a body masks it here.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ruvo::accounts {

inline constexpr std::string_view hidden_value = "<hidden>";

// True for a member or pair name that holds "token" in any ASCII case.
bool names_a_token(std::string_view name);

// The body with the value of every member whose name holds "token" (at any depth) replaced by
// "<hidden>" when it is JSON, or with the value of every such pair replaced when it is
// form-encoded. All other bytes stay as they were, so a body without tokens is unchanged.
std::string mask_token_members(std::string_view body);

// The same for a parsed value, in place.
void mask_token_members(nlohmann::json& value);

}  // namespace ruvo::accounts
