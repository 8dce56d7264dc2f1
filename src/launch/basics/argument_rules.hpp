#pragma once
// Argument entries of a version record as published: a string is one argument; an object is
// guarded by its "rules" and gives its "value" (a string, or the strings of a list). Rules are
// read from the raw JSON, not through a typed record, and every feature counts as off.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ruvo::launch {

// Exact placeholder text ("${auth_player_name}") to its value.
using PlaceholderMap = std::map<std::string, std::string, std::less<>>;

// The class path separator of this system, for "${classpath_separator}".
inline constexpr std::string_view classpath_separator_text = ":";

// An empty list allows; otherwise the last rule that applies decides, starting from disallowed.
// A rule does not apply for an os name other than versions::host_os_name, for os arch "x86", or when it asks for a feature.
bool rules_allow(const std::vector<nlohmann::ordered_json>& rules);
bool rules_allow(const nlohmann::ordered_json& rules);

// The arguments of a guarded entry's "value", each substituted.
std::vector<std::string> argument_value_strings(const nlohmann::ordered_json& value, const PlaceholderMap& placeholders);

// Fills placeholders in one pass from the left: a value inserted is never looked at again, and
// a "${...}" that is no key of the map stays as written.
std::string substitute_placeholders(std::string_view text, const PlaceholderMap& placeholders);

// Appends the arguments of `entries` (strings substituted; guarded entries through their rules).
void append_argument_entries(const std::vector<nlohmann::ordered_json>& entries, const PlaceholderMap& placeholders,
                             std::vector<std::string>& out);

std::string strip_hyphens(std::string_view text);

}  // namespace ruvo::launch
