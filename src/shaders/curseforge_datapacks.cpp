/*
 * Installs one CurseForge file into a world from the address the caller supplies. The ids and the
 * world are checked before any network work, then the bytes are downloaded under a size limit,
 * compared with the SHA-1 if there is one, and handed to install_datapack_archive under a name
 * built from the two ids. The first failing step ends the install with its error, before anything
 * is written.
 */
#include "shaders/curseforge_datapacks.hpp"

#include "core/digest.hpp"
#include "core/http/clients.hpp"
#include "core/http/provider_client.hpp"
#include "core/http/provider_hosts.hpp"
#include "settings/instances.hpp"
#include "shaders/client_worlds.hpp"
#include "shaders/datapack_install.hpp"
#include "shaders/datapack_names.hpp"

namespace ruvo::shaders {

Result<std::string> install_curseforge_datapack(const std::filesystem::path& game_dir,
                                                const CurseForgeInstall& request) {
    // Ids come signed from the call: a negative one would name "ruvo-cf-5-…" and match no mod.
    if (request.mod_id < 1 || request.file_id < 1) return fail(std::string(invalid_project_text));
    auto world = client_world_dir(game_dir, request.world);
    if (!world) return fail(world.error());
    auto client = core::http::download_http_client();
    if (!client) return fail(client.error());
    const auto hosts = core::http::curseforge_file_hosts();
    // The host list and the size limit go along with the caller's address, as that address is
    // plain input here.
    auto bytes = core::http::follow_download_redirects(*client, request.url, hosts, datapack_download_limit);
    if (!bytes) return fail(bytes.error());
    // An empty digest is treated like a missing one; a given digest that does not match stops the
    // install.
    if (request.sha1 && !request.sha1->empty()) {
        if (auto verified = core::verify_download_checksum(*bytes, "sha1", *request.sha1); !verified) {
            return fail(verified.error());
        }
    }
    // The check for values below 1 at the top is what lets these casts keep their value.
    const auto mod_id = static_cast<std::uint64_t>(request.mod_id);
    const auto file_id = static_cast<std::uint64_t>(request.file_id);
    // Mod 5 with file 77 gives "ruvo-cf5-77.zip" and the prefix "ruvo-cf5-", by which older files
    // of mod 5 are found and deleted.
    return install_datapack_archive(*world, *bytes, curseforge_datapack_file_name(mod_id, file_id),
                                    curseforge_datapack_prefix(mod_id));
}

Result<std::string> client_datapack_install_cf(std::string world, std::int64_t mod_id, std::int64_t file_id,
                                               std::string url, std::optional<std::string> sha1) {
    return install_curseforge_datapack(settings::active_game_dir(), CurseForgeInstall{.world = std::move(world),
                                                                                      .mod_id = mod_id,
                                                                                      .file_id = file_id,
                                                                                      .url = std::move(url),
                                                                                      .sha1 = std::move(sha1)});
}

}  // namespace ruvo::shaders
