#pragma once
// ruvo-extensions.json: one record per plugin, mod or datapack that the launcher placed into a
// server folder, in the order it was added.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"
#include "core/result.hpp"

namespace ruvo::server {

inline constexpr std::string_view extensions_file = "ruvo-extensions.json";

struct Extension {
    std::optional<std::string> icon_url;
    bool local = false;
    std::string project_id;
    std::string version_id;
    std::string title;
    std::string kind;  // "plugin", "mod" or "datapack"
    std::string engine;
    std::optional<std::string> world;
    std::string path;  // relative to the server folder, "/"-separated
    std::string hash;  // SHA-256, lower-case hex
    bool enabled = true;
    std::vector<std::string> requires_;
    std::map<std::string, std::string> required_versions;
    std::vector<std::string> incompatible;
    std::vector<std::string> game_versions;

    bool operator==(const Extension&) const = default;
};

constexpr auto json_fields(json::For<Extension>) {
    return json::record<Extension>("Extension",
                                   json::field("icon_url", &Extension::icon_url),
                                   json::field("local", &Extension::local).or_value(false),
                                   json::field("project_id", &Extension::project_id),
                                   json::field("version_id", &Extension::version_id),
                                   json::field("title", &Extension::title),
                                   json::field("kind", &Extension::kind),
                                   json::field("engine", &Extension::engine),
                                   json::field("world", &Extension::world),
                                   json::field("path", &Extension::path),
                                   json::field("hash", &Extension::hash),
                                   json::field("enabled", &Extension::enabled),
                                   json::field("requires", &Extension::requires_),
                                   json::field("required_versions", &Extension::required_versions).or_empty(),
                                   json::field("incompatible", &Extension::incompatible).or_empty(),
                                   json::field("game_versions", &Extension::game_versions).or_empty())
        .object_only();
}

// The records of the server folder's store; a store whose attributes cannot be read is empty.
Result<std::vector<Extension>> load_extension_records(const std::filesystem::path& server_dir);
// The same reader under the name the extension code uses.
Result<std::vector<Extension>> read_extensions(const std::filesystem::path& server_dir);

Result<void> write_extensions_json(const std::filesystem::path& path, const std::vector<Extension>& records);

}  // namespace ruvo::server
