/*
 * Compares each stored release id with the first release Modrinth lists for the server's version
 * and loaders. A failure to read the config, create the client or read the store ends the call,
 * while a failed lookup only skips its record. The loop narrows the records step by step, so that
 * a request goes out only for a Modrinth project and kind not yet asked about.
 */
#include "server/extensions/extension_updates.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "core/http/clients.hpp"
#include "server/config/server_config.hpp"
#include "server/extensions/extension_records.hpp"
#include "server/extensions/extension_rules.hpp"
#include "server/extensions/modrinth_requests.hpp"

namespace ruvo::server {

namespace {

constexpr std::size_t max_examined_records = 64;

}  // namespace

Result<std::vector<std::string>> find_extension_updates(const std::filesystem::path& server_dir) {
    auto config = load_server_config(server_dir);
    if (!config) return fail(std::move(config.error()));
    auto client = core::http::download_http_client();
    if (!client) return fail(std::move(client.error()));
    auto records = read_extensions(server_dir);
    if (!records) return fail(std::move(records.error()));
    std::vector<std::string> updates;
    std::set<std::pair<std::string, std::string>> seen;
    std::size_t examined = 0;
    for (const auto& record : *records) {
        if (record.local) continue;
        // The count rises before the test's result is used: records 1 to 64 go on and the 65th
        // ends the loop. Local records are not counted, other non-Modrinth ones are.
        if (examined++ == max_examined_records) break;
        // CurseForge ids are no Modrinth projects, though anyone may own such a slug there.
        if (!is_modrinth_record(record)) continue;
        if (!seen.emplace(record.project_id, record.kind).second) continue;
        auto loaders = content_kinds_for_software(config->engine, record.kind);
        if (!loaders) continue;
        auto release = fetch_compatible_versions(*client, record.project_id, config->version, *loaders);
        if (!release || release->id == record.version_id) continue;
        // One project can come up under two kinds, so its id may already be in the list.
        if (std::ranges::find(updates, record.project_id) == updates.end()) updates.push_back(record.project_id);
    }
    return updates;
}

}  // namespace ruvo::server
