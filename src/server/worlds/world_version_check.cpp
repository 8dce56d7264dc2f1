/*
 * Decides whether the installed server may open a world, in two stages. First the version noted
 * for the world, if there is one, must equal the configured version. Then, if the world has a
 * level.dat, its data version must not exceed the world_version in the server's version.json. A
 * value needed for the second stage but missing is a failure, not a pass.
 */
#include "server/worlds/world_version_check.hpp"

#include <limits>

#include "server/config/server_config.hpp"
#include "server/files/server_json.hpp"
#include "server/worlds/file_presence.hpp"
#include "server/worlds/server_jar_data.hpp"
#include "server/worlds/world_metadata.hpp"
#include "server/worlds/world_record.hpp"
#include "server/worlds/world_software.hpp"

namespace ruvo::server {

std::optional<std::int64_t> server_world_version(const nlohmann::ordered_json& version_json) {
    if (!version_json.is_object()) return std::nullopt;
    const auto found = version_json.find("world_version");
    if (found == version_json.end() || !found->is_number_integer()) return std::nullopt;
    // Unsigned values need their own range test, because converting one above the signed maximum
    // would turn it negative: 2^63 would become the lowest 64-bit value and make the server look
    // older than any world.
    if (found->is_number_unsigned()) {
        const auto wide = found->get<std::uint64_t>();
        if (wide > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return std::int64_t(wide);
    }
    return found->get<std::int64_t>();
}

Result<void> check_world_version(const std::filesystem::path& server_dir, const std::filesystem::path& world_dir) {
    auto versions = read_server_json_bounded(server_dir / world_versions_file);
    if (!versions) return fail(std::move(versions.error()));
    auto record = read_world_record(world_dir);
    if (!record) return fail(std::move(record.error()));
    std::optional<std::string> recorded;
    // The record wins over the versions file. With neither, recorded stays empty and the world is
    // judged by its data version alone.
    if (*record && (*record)->minecraft_version) recorded = (*record)->minecraft_version;
    else if (const auto found = versions->find(world_folder_text(world_dir)); found != versions->end()) recorded = found->second;
    if (recorded) {
        auto config = load_server_config(server_dir);
        if (!config) return fail(std::move(config.error()));
        // The texts are compared exactly, with no ordering, so a world noted for an older version
        // is refused here too, as is "26.1" against "26.1.0".
        if (*recorded != config->version)
            return fail("This world belongs to another Minecraft version. Choose it in the version selector to prepare a "
                        "compatible world copy.");
    }
    // A world with no level.dat has no data version to compare.
    if (!has_metadata(world_dir / "level.dat")) return {};
    auto metadata = read_world_metadata(world_dir);
    if (!metadata) return fail(std::move(metadata.error()));
    if (!metadata->data_version)
        return fail("The saved world's Minecraft data version is missing. Export it before changing versions.");
    auto version_json = server_version_json(server_dir);
    if (!version_json) return fail(std::move(version_json.error()));
    const auto world_version = server_world_version(*version_json);
    if (!world_version) return fail("The server's world data version is missing.");
    // Equal or older data passes: a server at 4000 accepts worlds at 4000 and 3990 but refuses
    // 4001.
    if (*world_version < *metadata->data_version)
        return fail("This world was saved by a newer Minecraft version. Choose a new world or an older world copy; "
                    "downgrading this save could corrupt it.");
    return {};
}

}  // namespace ruvo::server
