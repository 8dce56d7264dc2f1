#pragma once
// The version picker's catalogue, fetched from the maker's API and handed on as it came: its
// content is the maker's business, the launcher only checks that it is a JSON object. Nothing is
// kept between calls.

#include <chrono>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/http/client.hpp"
#include "core/result.hpp"

namespace ruvo::versions {

inline constexpr std::string_view version_catalog_path = "/minecraftversions/";
inline constexpr int version_catalog_attempts = 3;
// The pause after failed attempt n is n times this.
inline constexpr std::chrono::milliseconds version_catalog_pause{400};

// One attempt, blocking: "Version catalog request failed: {}", "Version catalog HTTP {}",
// "Invalid version catalog: {}" or "Version catalog is not an object".
Result<nlohmann::ordered_json> request_version_catalog(const core::http::HttpClient& client);

// Body of `fetch_minecraft_version_catalog`: up to three attempts through the catalogue's
// client, the error of the last when all fail.
boost::asio::awaitable<Result<nlohmann::ordered_json>> fetch_minecraft_version_catalog();

}  // namespace ruvo::versions
