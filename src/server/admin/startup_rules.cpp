/*
 * Finds the active world through server.properties and reads its rules file; a world without saved
 * rules gives an empty list, and any failure on the way is returned.
 */
#include "server/admin/startup_rules.hpp"

#include "server/config/server_config.hpp"
#include "server/files/atomic_write.hpp"
#include "server/files/bounded_read.hpp"
#include "server/files/server_json.hpp"
#include "server/software/java_properties.hpp"

namespace ruvo::server {

namespace {

// The world folder server.properties names ("world" when it names none); it must lie right in
// the server folder.
Result<std::filesystem::path> active_world_dir(const std::filesystem::path& server_dir) {
    // This default also stays when server.properties cannot be read.
    std::string name = "world";
    if (auto text = read_server_file_bounded(server_dir / "server.properties", server_data_limit)) {
        const auto properties = software::parse_java_properties(*text);
        if (const auto found = properties.find("level-name"); found != properties.end()) name = found->second;
    }
    const std::filesystem::path relative(name);
    // A path that normalising would change is refused, such as "./world" or "a/../b". A leading
    // ".." survives normalising and needs its own test. The empty name is tested first because an
    // empty path has no first element to look at.
    if (name.empty() || relative.is_absolute() || relative.lexically_normal() != relative ||
        relative.begin()->string() == "..") {
        return fail(std::string(invalid_server_path_text));
    }
    return server_dir / relative;
}

}  // namespace

Result<std::vector<std::string>> startup_game_rule_commands(const std::filesystem::path& server_dir) {
    // Loaded only as a check: without a valid configuration the world is not looked at.
    if (auto config = load_server_config(server_dir); !config) return fail(std::move(config.error()));
    auto world = active_world_dir(server_dir);
    if (!world) return fail(std::move(world.error()));
    auto rules = read_server_json_bounded(*world / "ruvo-rules.json");
    if (!rules) return fail(std::move(rules.error()));
    if (!rules->empty()) return fail(std::string(game_rules_unavailable_text));
    return std::vector<std::string>{};
}

}  // namespace ruvo::server
