/*
 * Decides whether the installed content fits the server as configured, and stops at the first
 * problem. Each record in effect is checked by itself, which may fill in its game versions in
 * memory. A wider set, disabled records included, is then checked as a whole. The store is written
 * only after all of that passed, so a failed run leaves it as it was.
 */
#include "server/extensions/verify_extensions.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/http/clients.hpp"
#include "core/runtime_asio.hpp"
#include "server/config/server_config.hpp"
#include "server/extensions/content_files.hpp"
#include "server/extensions/extension_records.hpp"
#include "server/extensions/extension_rules.hpp"
#include "server/extensions/modrinth_requests.hpp"
#include "server/files/server_paths.hpp"

namespace ruvo::server {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view other_project_metadata_text = "Installed content metadata belongs to a different project.";

std::string software_message(const Extension& record) {
    return record.title + " needs different server software. Disable or replace it in Software & extensions.";
}

std::string version_message(const Extension& record, std::string_view version) {
    return record.title + " is not compatible with Minecraft " + std::string(version) +
           ". Disable it or install a matching release.";
}

std::string changed_file_message(const Extension& record) {
    return record.title + " was changed or is missing. Reinstall it before starting.";
}

// Wraps the reason for a failed release request, so the user learns which project was being
// checked.
std::string fetch_message(const Extension& record, std::string_view failure) {
    return "Cannot verify " + record.title + " for this server: " + std::string(failure) +
           " Check your connection or disable the project before starting.";
}

// A datapack counts only in the world it was installed to, while other kinds need just the enabled
// flag.
bool in_effect(const Extension& record, const std::string& active_world) {
    return record.enabled && (record.kind != "datapack" || record.world == active_world);
}

// The same world rule without the enabled flag: a disabled plugin is not hashed, yet it still
// reaches check_extension_set.
bool in_consistency_set(const Extension& record, const std::string& active_world) {
    return record.kind != "datapack" || record.world == active_world;
}

// A record stored without game versions gets those of the Modrinth release it came from.
Result<void> fill_game_versions(const core::http::HttpClient& client, const ServerConfig& config, Extension& record) {
    // The stored id becomes part of the request path, so it is checked before the fetch.
    if (auto valid = check_modrinth_id(record.version_id); !valid) return valid;
    auto release = fetch_modrinth_version(client, record.version_id);
    if (!release) return fail(fetch_message(record, release.error()));
    // Keeps a record from taking over the game versions of another project's release.
    if (release->project_id != record.project_id) return fail(std::string(other_project_metadata_text));
    auto loaders = content_kinds_for_software(config.engine, record.kind);
    if (!loaders) return fail(std::move(loaders.error()));
    // Tested before the assignment below, so an incompatible release leaves the record without
    // game versions.
    if (!check_release_compatibility(*release, config.version, *loaders)) return fail(version_message(record, config.version));
    record.game_versions = std::move(release->game_versions);
    return {};
}

// Goes from cheap to costly: a comparison of names, a request only when game versions are lacking,
// and the hashing of the file last. `changed` is shared by all records and is only ever set to
// true here.
Result<void> verify_record(const fs::path& server_dir, const core::http::HttpClient& client,
                           const ServerConfig& config, Extension& record, bool& changed) {
    // Datapacks are exempt, so their stored engine plays no part.
    if (record.kind != "datapack" && record.engine != config.engine) return fail(software_message(record));
    if (record.game_versions.empty()) {
        if (auto filled = fill_game_versions(client, config, record); !filled) return filled;
        changed = true;
    }
    // Versions must match as exact strings: a record that lists 1.20 and 1.20.1 fails on a 1.20.2
    // server.
    if (std::ranges::find(record.game_versions, config.version) == record.game_versions.end()) {
        return fail(version_message(record, config.version));
    }
    auto path = resolve_server_path(server_dir, record.path);
    if (!path) return fail(std::move(path.error()));
    auto hash = hash_content_file(*path);
    if (!hash) return fail(std::move(hash.error()));
    // A file that cannot be hashed has already returned its own error, so this text stands for
    // differing content.
    if (*hash != record.hash) return fail(changed_file_message(record));
    return {};
}

}  // namespace

Result<void> verify_server_extensions(const fs::path& server_dir) {
    auto config = load_server_config(server_dir);
    if (!config) return fail(std::move(config.error()));
    auto world = active_world_name(server_dir);
    if (!world) return fail(std::move(world.error()));
    auto records = read_extensions(server_dir);
    if (!records) return fail(std::move(records.error()));
    auto client = core::http::download_http_client();
    if (!client) return fail(std::move(client.error()));
    bool changed = false;
    for (auto& record : *records) {
        if (!in_effect(record, *world)) continue;
        if (auto verified = verify_record(server_dir, *client, *config, record, changed); !verified) return verified;
    }
    // Copied after the loop, so the set check sees the game versions just filled in.
    std::vector<Extension> consistency;
    for (const auto& record : *records) {
        if (in_consistency_set(record, *world)) consistency.push_back(record);
    }
    if (auto consistent = check_extension_set(consistency); !consistent) return consistent;
    // Writes the full list, not the checked subset; otherwise disabled records and those of other
    // worlds would vanish from the store.
    if (changed) return write_extensions_json(server_dir / extensions_file, *records);
    return {};
}

// The path is taken by value and moved into the lambda, so the blocking work owns it and does not
// depend on the caller's object.
boost::asio::awaitable<Result<void>> verify_server_extensions_async(fs::path server_dir) {
    return core::await_blocking([dir = std::move(server_dir)] { return verify_server_extensions(dir); });
}

}  // namespace ruvo::server
