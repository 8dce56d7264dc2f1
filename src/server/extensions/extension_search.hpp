#pragma once
// One page of twelve Modrinth search results for content that the local server can use; the
// provider's answer goes to the front end as it came.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace ruvo::server {

inline constexpr std::string_view search_too_large_text = "Search query is too large.";
inline constexpr std::string_view unknown_software_text = "Unknown server software.";

// The /v2/search path and query for a checked request (no base address).
std::string extension_search_path(std::string_view query, std::uint32_t offset, std::string_view minecraft_version,
                                  const std::vector<std::string>& loaders, std::string_view kind);

// Blocking. `engine` none: the installed server's software.
Result<nlohmann::ordered_json> search_server_extensions(const std::filesystem::path& server_dir, std::string_view kind,
                                                        std::string_view query, std::uint32_t offset,
                                                        const std::optional<std::string>& engine);

}  // namespace ruvo::server
