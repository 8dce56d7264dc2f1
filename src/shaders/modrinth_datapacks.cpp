/*
 * Talks to the Modrinth API to search datapacks, install one into a world and find newer releases
 * of installed ones. An install picks a version record, checks its ids, downloads and verifies its
 * file, and passes the bytes to install_datapack_archive. The update check goes the other way: it
 * reads the ids back from the archive names in the world and asks for the newest version of each.
 * Both share latest_datapack_version and the world lookup, and no state is kept between calls.
 */
#include "shaders/modrinth_datapacks.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/digest.hpp"
#include "core/http/clients.hpp"
#include "core/http/endpoints.hpp"
#include "core/http/provider_client.hpp"
#include "core/http/provider_hosts.hpp"
#include "core/json/json.hpp"
#include "core/text/percent.hpp"
#include "settings/instances.hpp"
#include "shaders/client_worlds.hpp"
#include "shaders/datapack_install.hpp"
#include "shaders/datapack_names.hpp"

namespace ruvo::shaders {

namespace modrinth_detail {

constexpr std::uint32_t max_search_offset = 10000;
constexpr std::size_t max_query_bytes = 120;
// Counted in bytes and shared by the search and the update check, which both test it before they
// make a client.
constexpr std::size_t max_mc_version_bytes = 32;

using QueryPairs = std::vector<std::pair<std::string_view, std::string>>;

// An address on the Modrinth API host: the record's base, the path and the pairs in order.
std::string api_address(std::string_view path, const QueryPairs& pairs) {
    std::string address = core::http::endpoints().modrinth_api + std::string(path);
    // The first pair is joined with "?" and later ones with "&", so limit 20 and offset 40 give
    // "?limit=20&offset=40". Without pairs the address ends at the path.
    char separator = '?';
    for (const auto& [key, value] : pairs) {
        address += fmt::format("{}{}={}", separator, core::form_encode(key), core::form_encode(value));
        separator = '&';
    }
    return address;
}

// Writes a JSON array without spaces, such as ["datapack"], the form in which Modrinth takes list
// parameters. api_address encodes the brackets and quotes afterwards.
std::string compact_list(const std::vector<std::string>& items) { return nlohmann::ordered_json(items).dump(); }

Result<std::string> fetch_metadata(const core::http::HttpClient& client, const std::string& address) {
    const auto hosts = core::http::modrinth_api_hosts();
    return core::http::provider_get(client, address, hosts, core::http::provider_metadata_limit);
}

template <class T>
Result<T> read_metadata(const std::string& body) {
    // The parser's own error is dropped for one fixed text, so callers see the same message
    // whatever was wrong with the body.
    auto read = json::read_text<T>(body);
    if (!read) return fail(std::string(core::http::provider_metadata_unreadable_text));
    return std::move(*read);
}

Result<Version> fetch_named_version(const core::http::HttpClient& client, const ModrinthInstall& request) {
    // The caller must have made sure that version_id holds a value; choose_version does.
    const auto& version_id = *request.version_id;
    // The id becomes part of the address path without encoding, so it has to pass the id rule
    // first.
    if (!is_valid_content_id(version_id)) return fail(std::string(invalid_project_text));
    auto body = fetch_metadata(client, api_address(fmt::format("/v2/version/{}", version_id), {}));
    if (!body) return fail(body.error());
    auto version = read_metadata<Version>(*body);
    if (!version) return fail(version.error());
    const bool is_datapack = std::ranges::find(version->loaders, "datapack") != version->loaders.end();
    // The version is asked for by its id alone, so the answer may belong to another project or be
    // a release for another loader. Both are compared here before anything is downloaded.
    if (version->project_id != request.project_id || !is_datapack) {
        return fail(std::string("This release is not a datapack of this project."));
    }
    // The match is on the exact text: a release listed for "1.20" does not count for "1.20.1".
    if (std::ranges::find(version->game_versions, request.mc_version) == version->game_versions.end()) {
        return fail(fmt::format("This release does not support Minecraft {}.", request.mc_version));
    }
    return version;
}

Result<Version> choose_version(const core::http::HttpClient& client, const ModrinthInstall& request) {
    // A version named by the caller is either used or refused; there is no falling back to the
    // newest one.
    if (request.version_id) return fetch_named_version(client, request);
    auto latest = latest_datapack_version(client, request.project_id, request.mc_version);
    if (!latest) return fail(latest.error());
    // The outer result holds request errors, the inner optional says whether any release fits. For
    // an install, finding none is an error.
    if (!*latest) return fail(fmt::format("No release of this datapack works with Minecraft {}.", request.mc_version));
    return std::move(**latest);
}

// The primary file, else the first.
const VersionFile* choose_file(const Version& version) {
    // The pointer returned points into version.files, so it holds only as long as the version
    // does. The empty case has to leave first because front() needs an element.
    if (version.files.empty()) return nullptr;
    const auto primary = std::ranges::find_if(version.files, &VersionFile::primary);
    return primary != version.files.end() ? &*primary : &version.files.front();
}

Result<void> verify_file_bytes(const VersionFile& file, std::string_view bytes) {
    // The size is compared first, which settles a cut-off download without hashing it.
    if (bytes.size() != file.size) return fail(std::string("The download does not match its size."));
    // SHA-512 is tried first, and the first algorithm the record carries decides. A SHA-512
    // mismatch is final even if a SHA-1 is also present; a record with neither is refused.
    for (const std::string_view algorithm : {"sha512", "sha1"}) {
        if (auto found = file.hashes.find(std::string(algorithm)); found != file.hashes.end()) {
            return core::verify_download_checksum(bytes, algorithm, found->second);
        }
    }
    return fail(std::string("The provider sent no checksum."));
}

Result<std::string> download_version_file(const core::http::HttpClient& client, const Version& version) {
    const VersionFile* file = choose_file(version);
    if (file == nullptr) return fail(std::string("This release has no file."));
    // The size the record claims is tested before the download starts. Exactly 67108864 bytes
    // still passes, one more does not, and a size of 0 is refused with the same text.
    if (file->size == 0 || file->size > datapack_download_limit) {
        return fail(std::string("The datapack file is too large."));
    }
    const auto hosts = core::http::modrinth_file_hosts();
    auto bytes = core::http::provider_get(client, file->url, hosts, datapack_download_limit);
    if (!bytes) return fail(bytes.error());
    if (auto verified = verify_file_bytes(*file, *bytes); !verified) return fail(verified.error());
    return bytes;
}

}  // namespace modrinth_detail

Result<nlohmann::ordered_json> search_modrinth_datapacks(std::string_view query, std::uint32_t offset,
                                                         std::string_view mc_version) {
    using namespace modrinth_detail;
    // The limits are inclusive: offset 10000 is still sent, 10001 is refused before any request.
    if (offset > max_search_offset || query.size() > max_query_bytes || mc_version.size() > max_mc_version_bytes) {
        return fail(std::string("Search query is too large."));
    }
    auto client = core::http::download_http_client();
    if (!client) return fail(client.error());
    using Json = nlohmann::ordered_json;
    // Modrinth requires a hit to match every inner list, so each condition gets its own. For
    // 1.20.1 this is [["project_type:datapack"],["versions:1.20.1"]]; both in one inner list would
    // mean either of them.
    const auto facets = Json::array({Json::array({"project_type:datapack"}),
                                     Json::array({fmt::format("versions:{}", mc_version)})});
    const auto address = api_address("/v2/search", {{"query", std::string(query)},
                                                    {"facets", facets.dump()},
                                                    {"limit", "20"},
                                                    {"offset", std::to_string(offset)},
                                                    {"index", "relevance"}});
    const auto hosts = core::http::modrinth_api_hosts();
    return core::http::fetch_provider_json(*client, address, hosts);
}

Result<std::optional<Version>> latest_datapack_version(const core::http::HttpClient& client,
                                                       std::string_view project_id, std::string_view mc_version) {
    using namespace modrinth_detail;
    // The project id goes into the path as it is, so callers must pass one that meets the id rule.
    // The install checks it, and the update check gets it from the name parser, which applies the
    // same rule.
    const auto address = api_address(fmt::format("/v2/project/{}/version", project_id),
                                     {{"loaders", compact_list({"datapack"})},
                                      {"game_versions", compact_list({std::string(mc_version)})},
                                      {"include_changelog", "false"}});
    auto body = fetch_metadata(client, address);
    if (!body) return fail(body.error());
    auto versions = read_metadata<std::vector<Version>>(*body);
    if (!versions) return fail(versions.error());
    // An empty list is a success that holds nothing. The install turns that into an error, the
    // update check skips the archive.
    if (versions->empty()) return std::optional<Version>();
    // Taking the front relies on Modrinth listing the newest version first; nothing is sorted
    // here.
    return std::optional<Version>(std::move(versions->front()));
}

Result<std::string> install_modrinth_datapack(const std::filesystem::path& game_dir, const ModrinthInstall& request) {
    using namespace modrinth_detail;
    // The project id and the world are checked before the client is made, so a bad request costs
    // no network traffic.
    if (!is_valid_content_id(request.project_id)) return fail(std::string(invalid_project_text));
    auto world = client_world_dir(game_dir, request.world);
    if (!world) return fail(world.error());
    auto client = core::http::download_http_client();
    if (!client) return fail(client.error());
    auto version = choose_version(*client, request);
    if (!version) return fail(version.error());
    // Both ids come from the provider and become a file name.
    if (!is_valid_content_id(version->project_id) || !is_valid_content_id(version->id)) {
        return fail(std::string(invalid_project_text));
    }
    auto bytes = download_version_file(*client, *version);
    if (!bytes) return fail(bytes.error());
    // The name uses the ids from the version record. Project "AbCd" with version "Ef12" becomes
    // "ruvo-AbCd-Ef12.zip", and other archives starting with "ruvo-AbCd-" are then deleted.
    return install_datapack_archive(*world, *bytes, modrinth_datapack_file_name(version->project_id, version->id),
                                    modrinth_datapack_prefix(version->project_id));
}

Result<std::vector<DatapackUpdate>> modrinth_datapack_updates(const std::filesystem::path& game_dir,
                                                              std::string_view world, std::string_view mc_version) {
    if (mc_version.size() > modrinth_detail::max_mc_version_bytes) {
        return fail(std::string("Invalid Minecraft version."));
    }
    auto folder = client_world_dir(game_dir, world);
    if (!folder) return fail(folder.error());
    auto client = core::http::download_http_client();
    if (!client) return fail(client.error());
    std::vector<DatapackUpdate> updates;
    std::size_t lookups = 0;
    for (const auto& name : list_world_datapacks(*folder)) {
        const auto managed = parse_managed_datapack_name(name);
        // The player's own archives are skipped here and do not use up a lookup.
        if (!managed) continue;
        // The count is compared before it rises, so 48 lookups run and the 49th managed archive
        // ends the loop. Updates found until then are still returned.
        if (lookups++ == max_update_lookups) break;
        // A lookup that fails leaves its archive out without a word.
        auto latest = latest_datapack_version(*client, managed->project_id, mc_version);
        // An archive whose project has no release for this game version is passed over too.
        if (!latest || !*latest) continue;
        const Version& version = **latest;
        // Any different version id counts as an update; the two are not compared by age. The
        // project comparison is needed because Modrinth also accepts slugs in this address: "cf5",
        // read from a CurseForge name, could reach an unrelated project with that slug.
        if (version.id != managed->version_id && version.project_id == managed->project_id) {
            updates.push_back({managed->project_id, version.id, version.version_number});
        }
    }
    return updates;
}

Result<nlohmann::ordered_json> client_datapack_search(std::string query, std::uint32_t offset, std::string mc_version) {
    return search_modrinth_datapacks(query, offset, mc_version);
}

Result<std::string> client_datapack_install(std::string world, std::string project_id, std::string mc_version,
                                            std::optional<std::string> version_id) {
    // The active game folder is asked for on each call, so a change of instance applies to the
    // next install. An absent version_id leads to the newest fitting release.
    return install_modrinth_datapack(settings::active_game_dir(), ModrinthInstall{.world = std::move(world),
                                                                                  .project_id = std::move(project_id),
                                                                                  .mc_version = std::move(mc_version),
                                                                                  .version_id = std::move(version_id)});
}

Result<std::vector<DatapackUpdate>> client_datapack_updates(std::string world, std::string mc_version) {
    return modrinth_datapack_updates(settings::active_game_dir(), world, mc_version);
}

}  // namespace ruvo::shaders
