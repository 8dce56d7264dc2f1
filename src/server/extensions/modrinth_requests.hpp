#pragma once
// The Modrinth requests of the extension code, one at a time on the caller's client: metadata
// from the API host only, files from the file host only. Status failures name the standard
// reason phrase ("Download provider returned an error: 404 Not Found").

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/http/client.hpp"
#include "core/result.hpp"
#include "server/extensions/modrinth_version.hpp"

namespace ruvo::server {

inline constexpr std::string_view no_compatible_release_text = "No compatible server release exists for this project.";

// The API's base address (a setting of the endpoints record) followed by `path_and_query`.
std::string modrinth_api_url(std::string_view path_and_query);

// "Download provider returned an error: 404" with its standard phrase; other texts unchanged.
std::string with_status_phrase(std::string text);

// provider_get with the status phrase added to its error.
Result<std::string> provider_get_phrased(const core::http::HttpClient& client, std::string_view address,
                                         const std::vector<std::string>& hosts, std::uint64_t limit);

// GET /v2/version/{id}; the id has been checked by the caller.
Result<modrinth::Version> fetch_modrinth_version(const core::http::HttpClient& client, std::string_view version_id);

// GET /v2/project/{reference}: a JSON object, else "Provider metadata could not be read.".
Result<nlohmann::ordered_json> fetch_modrinth_project(const core::http::HttpClient& client, std::string_view reference);

// The first release Modrinth lists for the game version and loader tags.
Result<modrinth::Version> fetch_compatible_versions(const core::http::HttpClient& client, std::string_view reference,
                                                    std::string_view minecraft_version,
                                                    const std::vector<std::string>& loaders);

// A JSON array of strings written without blanks: ["paper","spigot"].
std::string compact_string_array(const std::vector<std::string>& values);

}  // namespace ruvo::server
