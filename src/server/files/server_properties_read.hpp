#pragma once
// The one reader of server.properties: Java properties lines, with strict escapes, lines ended
// only by a line feed, and the pairs ordered by key.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::server {

inline constexpr std::uint64_t server_properties_limit = 262144;

// Undoes the escapes of one key or value.
Result<std::string> unescape_property_text(std::string_view text);

// The pairs of a properties text; a key given twice keeps its last value.
Result<std::map<std::string, std::string>> parse_server_properties(std::string_view text);

// server.properties of the server folder, read whole up to 256 KiB.
Result<std::map<std::string, std::string>> read_server_properties(const std::filesystem::path& server_dir);

}  // namespace ruvo::server
