#pragma once
// A JSON file read loosely, for the few members the repair looks at.

#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

namespace ruvo::versions {

// The parsed file, or nothing when it cannot be read or is no valid JSON.
std::optional<nlohmann::json> read_json_value(const std::filesystem::path& file);

// The string member `name` of an object, or nothing.
std::optional<std::string> string_member(const nlohmann::json& value, const char* name);

}  // namespace ruvo::versions
