#pragma once
// server.properties as the launcher writes it: a header line, then one "key=value" line per
// property in byte order of the keys, escaped so that the file is pure ASCII with LF line ends
// and reads back as the same keys and values.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::server {

inline constexpr std::string_view server_properties_header = "# Managed by RUVO Local Hosting";

// The whole file's text.
std::string server_properties_text(const std::map<std::string, std::string>& properties);

// Replaces server.properties in the server folder.
Result<void> write_server_properties(const std::filesystem::path& server_dir,
                                     const std::map<std::string, std::string>& properties);

}  // namespace ruvo::server
