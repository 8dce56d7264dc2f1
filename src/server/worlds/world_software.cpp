/*
 * Answers which engine and Minecraft version apply to a world by asking the most specific source
 * first and falling back to the server's configuration. A source that has no answer passes the
 * question on, but one that fails to read ends the lookup with its error, so damage is not hidden
 * by a fallback value.
 */
#include "server/worlds/world_software.hpp"

#include "core/text/utf8.hpp"
#include "server/config/server_config.hpp"
#include "server/files/server_json.hpp"
#include "server/worlds/world_record.hpp"

namespace ruvo::server {

Result<std::string> world_engine(const std::filesystem::path& server_dir, const std::filesystem::path& world_dir) {
    auto record = read_world_record(world_dir);
    if (!record) return fail(std::move(record.error()));
    if (*record) return (*record)->engine;
    auto config = load_server_config(server_dir);
    if (!config) return fail(std::move(config.error()));
    return config->engine;
}

Result<bool> server_version_at_least_26(const std::filesystem::path& server_dir) {
    auto config = load_server_config(server_dir);
    if (!config) return fail(std::move(config.error()));
    return version_at_least_26(config->version);
}

// This text is the key under which a world is looked up in the versions file, here and in
// check_world_version, so both must build it the same way.
std::string world_folder_text(const std::filesystem::path& world_dir) {
    return core::decode_utf8_lossy(world_dir.filename().string());
}

Result<std::string> world_minecraft_version(const std::filesystem::path& server_dir,
                                            const std::filesystem::path& world_dir) {
    auto record = read_world_record(world_dir);
    if (!record) return fail(std::move(record.error()));
    // A record may exist without a version, in which case the search continues. If the versions
    // file then says "1.21" and the server is configured for "26.1", the answer is "1.21" and the
    // world's layout flag is false although the server's is true.
    if (*record && (*record)->minecraft_version) return *(*record)->minecraft_version;
    auto versions = read_server_json_bounded(server_dir / world_versions_file);
    if (!versions) return fail(std::move(versions.error()));
    if (const auto found = versions->find(world_folder_text(world_dir)); found != versions->end()) return found->second;
    auto config = load_server_config(server_dir);
    if (!config) return fail(std::move(config.error()));
    return config->version;
}

Result<bool> world_version_at_least_26(const std::filesystem::path& server_dir, const std::filesystem::path& world_dir) {
    auto version = world_minecraft_version(server_dir, world_dir);
    if (!version) return fail(std::move(version.error()));
    return version_at_least_26(*version);
}

}  // namespace ruvo::server
