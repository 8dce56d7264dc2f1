/*
 * Searches Modrinth for content that fits a server. The game version comes from the server's
 * config, the loader tags from the engine and kind, and both go into the search path as facets.
 * Size, software and kind are tested before a client is created, and the provider's JSON is
 * returned as parsed.
 */
#include "server/extensions/extension_search.hpp"

#include <algorithm>
#include <array>

#include "core/http/clients.hpp"
#include "core/http/provider_client.hpp"
#include "core/http/provider_hosts.hpp"
#include "core/text/percent.hpp"
#include "server/config/server_config.hpp"
#include "server/extensions/extension_rules.hpp"
#include "server/extensions/modrinth_requests.hpp"

namespace ruvo::server {

namespace {

constexpr std::size_t max_query_bytes = 120;
constexpr std::uint32_t max_offset = 10000;
constexpr std::array<std::string_view, 6> known_software{"paper", "forge", "spigot", "fabric", "vanilla", "neoforge"};

// Modrinth joins the entries of an inner list with OR and the lists themselves with AND. For a
// plugin on Paper the first list holds three categories, one of which must match, together with
// the version, server side and project type.
std::string facets_text(std::string_view minecraft_version, const std::vector<std::string>& loaders,
                        std::string_view kind) {
    auto categories = nlohmann::ordered_json::array();
    for (const auto& tag : loaders) categories.push_back("categories:" + tag);
    const nlohmann::ordered_json facets = {categories,
                                           {"versions:" + std::string(minecraft_version)},
                                           {"server_side!=unsupported"},
                                           {"all_project_types:" + std::string(kind)}};
    // Invalid UTF-8 is replaced, since the default handler would throw.
    return facets.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// A page holds 12 results, so offset 24 starts the third page.
std::string extension_search_path(std::string_view query, std::uint32_t offset, std::string_view minecraft_version,
                                  const std::vector<std::string>& loaders, std::string_view kind) {
    return "/v2/search?query=" + core::form_encode(query) +
           "&facets=" + core::form_encode(facets_text(minecraft_version, loaders, kind)) +
           "&limit=12&offset=" + std::to_string(offset) + "&index=relevance";
}

Result<nlohmann::ordered_json> search_server_extensions(const std::filesystem::path& server_dir, std::string_view kind,
                                                        std::string_view query, std::uint32_t offset,
                                                        const std::optional<std::string>& engine) {
    if (query.size() > max_query_bytes || offset > max_offset) return fail(std::string(search_too_large_text));
    auto config = load_server_config(server_dir);
    if (!config) return fail(std::move(config.error()));
    // A given engine replaces only the configured software; the game version still comes from the
    // config.
    const std::string software = engine.value_or(config->engine);
    if (std::ranges::find(known_software, software) == known_software.end()) return fail(std::string(unknown_software_text));
    auto loaders = content_kinds_for_software(software, kind);
    if (!loaders) return fail(std::move(loaders.error()));
    auto client = core::http::download_http_client();
    if (!client) return fail(std::move(client.error()));
    const std::string address = modrinth_api_url(extension_search_path(query, offset, config->version, *loaders, kind));
    auto body = provider_get_phrased(*client, address, core::http::modrinth_api_hosts(), core::http::provider_metadata_limit);
    if (!body) return fail(std::move(body.error()));
    // With exceptions turned off, malformed JSON gives a discarded value, which must be tested
    // before the document is used.
    auto document = nlohmann::ordered_json::parse(*body, nullptr, false);
    if (document.is_discarded()) return fail(std::string(core::http::provider_metadata_unreadable_text));
    return document;
}

}  // namespace ruvo::server
