#pragma once
// Requests to download providers (mod and pack hosts, loader metadata, server software). Every
// address must be https on port 443 and name one host of the caller's allow-list exactly; each
// call sends plain requests without retries, bounds what it reads, and fails with one text the
// caller passes on to the user. Blocking: callers run these on the blocking pool.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/http/client.hpp"
#include "core/http/url.hpp"
#include "core/result.hpp"

namespace ruvo::server::software {

// Host names, compared byte for byte with the parsed (lower-cased) host.
using AllowedHosts = std::span<const std::string>;

inline constexpr std::uint64_t provider_metadata_limit = 8388608;  // 8 MiB

inline constexpr std::string_view invalid_download_address_text = "Invalid download address.";
inline constexpr std::string_view outside_provider_endpoints_text =
    "Download address is outside the allowed provider endpoints.";
inline constexpr std::string_view provider_unreachable_text =
    "Could not reach the download provider. Check your connection.";
inline constexpr std::string_view download_too_large_text = "Download exceeds its size limit.";
inline constexpr std::string_view download_interrupted_text = "Download was interrupted.";
inline constexpr std::string_view redirect_without_target_text = "Download redirect is missing a target.";
inline constexpr std::string_view invalid_redirect_text = "Invalid download redirect.";
inline constexpr std::string_view too_many_redirects_text = "Too many download redirects.";
inline constexpr std::string_view provider_metadata_unreadable_text = "Provider metadata could not be read.";

// "Download provider returned an error: 404".
std::string provider_status_error(int status);

// The host name of a base address of the endpoints record ("https://api.modrinth.com" gives
// "api.modrinth.com"); empty when it does not parse.
std::string provider_host(std::string_view base_address);

// The address parsed, once it is https, without user name, password or fragment, on port 443
// and on an allowed host. A query is allowed.
Result<core::http::HttpUrl> check_provider_url(std::string_view address, AllowedHosts allowed);

// The checked address a redirect answer leads to: its Location (tab and visible ASCII only)
// resolved against `current`, under the allow-list.
Result<core::http::HttpUrl> redirect_target(const core::http::Response& answer, const core::http::HttpUrl& current,
                                            AllowedHosts allowed);

// One GET of a checked address; the body, at most `limit` bytes. Any status but 2xx is an
// error: a redirect is not followed, and its body is no answer.
Result<std::string> provider_get(const core::http::HttpClient& client, std::string_view address,
                                 AllowedHosts allowed, std::uint64_t limit);

// For hosts whose download links redirect between them: at most 4 HEAD requests, each redirect
// target checked against the list before it is asked, then one GET of the last address.
Result<std::string> follow_download_redirects(const core::http::HttpClient& client, std::string_view address,
                                              AllowedHosts allowed, std::uint64_t limit);

// provider_get with the 8 MiB limit, read as one JSON document (white space may follow it).
Result<nlohmann::ordered_json> fetch_provider_json(const core::http::HttpClient& client, std::string_view address,
                                                   AllowedHosts allowed);
// The same for a document that must be an array.
Result<std::vector<nlohmann::ordered_json>> fetch_provider_json_array(const core::http::HttpClient& client,
                                                                      std::string_view address,
                                                                      AllowedHosts allowed);

}  // namespace ruvo::server::software
