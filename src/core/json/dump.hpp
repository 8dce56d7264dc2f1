#pragma once
// Text of a JSON value. Invalid UTF-8 in strings becomes U+FFFD instead of an exception, since
// names from the file system need not be valid UTF-8.

#include <string>

#include <nlohmann/json.hpp>

namespace ruvo::json {

// Two-space indent, `"key": value`, empty containers as [] and {}, no final newline.
std::string dump_pretty(const nlohmann::ordered_json& value);
// No white space between tokens.
std::string dump_compact(const nlohmann::ordered_json& value);

}  // namespace ruvo::json
