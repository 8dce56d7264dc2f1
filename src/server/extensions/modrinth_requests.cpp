/*
 * Builds Modrinth API paths, sends them and turns the answers into typed versions or a JSON
 * object. The fetch functions share one route: api_get adds the base address, the permitted hosts
 * and the size limit, and provider_get_phrased rewords a failed request. A body that arrives but
 * does not parse gives one fixed text instead of the parser's own. The requests keep no state
 * between calls.
 */
#include "server/extensions/modrinth_requests.hpp"

#include "core/http/endpoints.hpp"
#include "core/http/status.hpp"
#include "core/text/percent.hpp"
#include "server/extensions/extension_rules.hpp"
#include "server/software/provider_client.hpp"
#include "server/software/provider_hosts.hpp"

namespace ruvo::server {

namespace {

// Tells the shared helper which error texts are status failures.
constexpr std::string_view status_error_prefix = "Download provider returned an error: ";

// Fixes the host list and the size limit for metadata, both of which provider_get_phrased leaves
// to its caller.
Result<std::string> api_get(const core::http::HttpClient& client, std::string_view path_and_query) {
    return provider_get_phrased(client, modrinth_api_url(path_and_query), software::modrinth_api_hosts(),
                                software::provider_metadata_limit);
}

}  // namespace

// The shared client names the code alone; these texts carry its standard phrase too.
std::string with_status_phrase(std::string text) {
    return core::http::with_status_phrase(std::move(text), status_error_prefix);
}

std::string modrinth_api_url(std::string_view path_and_query) {
    // Works on a copy, so trimming does not alter the setting. Paths passed in start with a slash:
    // a base ending in "api//" and "/v2/project/x" join as "api/v2/project/x".
    std::string base = core::http::endpoints().modrinth_api;
    while (base.ends_with('/')) base.pop_back();
    return base + std::string(path_and_query);
}

Result<std::string> provider_get_phrased(const core::http::HttpClient& client, std::string_view address,
                                         const std::vector<std::string>& hosts, std::uint64_t limit) {
    auto body = software::provider_get(client, address, hosts, limit);
    if (!body) return fail(with_status_phrase(std::move(body.error())));
    return body;
}

// The id goes into the path without encoding, so a slash or question mark in it would change the
// request.
Result<modrinth::Version> fetch_modrinth_version(const core::http::HttpClient& client, std::string_view version_id) {
    auto body = api_get(client, "/v2/version/" + std::string(version_id));
    if (!body) return fail(std::move(body.error()));
    auto version = read_modrinth_version(*body);
    if (!version) return fail(std::string(software::provider_metadata_unreadable_text));
    return version;
}

Result<nlohmann::ordered_json> fetch_modrinth_project(const core::http::HttpClient& client, std::string_view reference) {
    auto body = api_get(client, "/v2/project/" + std::string(reference));
    if (!body) return fail(std::move(body.error()));
    // The last argument makes the parser return a discarded value instead of throwing. Valid JSON
    // that is not an object, such as an array, is refused with the same text.
    auto project = nlohmann::ordered_json::parse(*body, nullptr, false);
    if (project.is_discarded() || !project.is_object()) return fail(std::string(software::provider_metadata_unreadable_text));
    return project;
}

// Both filters are JSON arrays inside the query, so they are form-encoded after being built:
// loader paper and version 1.21 start as ["paper"] and ["1.21"]. The reference is not encoded,
// which is why it is checked first.
Result<modrinth::Version> fetch_compatible_versions(const core::http::HttpClient& client, std::string_view reference,
                                                    std::string_view minecraft_version,
                                                    const std::vector<std::string>& loaders) {
    if (auto valid = check_modrinth_id(reference); !valid) return fail(std::move(valid.error()));
    const std::string path = "/v2/project/" + std::string(reference) + "/version?loaders=" +
                             core::form_encode(compact_string_array(loaders)) + "&game_versions=" +
                             core::form_encode(compact_string_array({std::string(minecraft_version)})) +
                             "&include_changelog=false";
    auto body = api_get(client, path);
    if (!body) return fail(std::move(body.error()));
    auto versions = read_modrinth_version_list(*body);
    if (!versions) return fail(std::string(software::provider_metadata_unreadable_text));
    // An empty list is a valid answer and gets a text of its own. The test also guards front()
    // below, which needs at least one element.
    if (versions->empty()) return fail(std::string(no_compatible_release_text));
    // Takes the order of the answer as it is; nothing is sorted or compared by date here.
    return std::move(versions->front());
}

// An indent of -1 keeps the array on one line. The replace handler substitutes invalid UTF-8,
// where the default one would throw. An empty list gives [].
std::string compact_string_array(const std::vector<std::string>& values) {
    return nlohmann::ordered_json(values).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace ruvo::server
