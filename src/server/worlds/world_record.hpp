#pragma once
// ruvo-world.json, the record a managed world carries in its own folder, and the questions every
// world part asks of it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/json.hpp"
#include "core/result.hpp"

namespace ruvo::server {

inline constexpr std::string_view world_record_file = "ruvo-world.json";
inline constexpr std::string_view world_versions_file = "ruvo-world-versions.json";
inline constexpr std::uint64_t world_record_limit = 8192;

struct WorldRecord {
    std::string id;
    std::string name;
    std::string seed;
    std::string world_type;
    std::int32_t min_y = -64;
    std::int32_t height = 384;
    bool copied = false;
    std::string engine = "vanilla";
    std::optional<std::string> minecraft_version;

    bool operator==(const WorldRecord&) const = default;
};

constexpr auto json_fields(json::For<WorldRecord>) {
    return json::record<WorldRecord>("WorldRecord",
                                     json::field("id", &WorldRecord::id),
                                     json::field("name", &WorldRecord::name),
                                     json::field("seed", &WorldRecord::seed),
                                     json::field("world_type", &WorldRecord::world_type),
                                     json::field("min_y", &WorldRecord::min_y),
                                     json::field("height", &WorldRecord::height),
                                     json::field("copied", &WorldRecord::copied).or_value(false),
                                     json::field("engine", &WorldRecord::engine).or_value("vanilla"),
                                     json::field("minecraft_version", &WorldRecord::minecraft_version))
        .object_only();
}

// JSON failures already carry the reader's own description; this is the one place that says so.
inline std::string json_error_text(std::string error) { return error; }

// The record of a world folder; none when its file's metadata cannot be read.
Result<std::optional<WorldRecord>> read_world_record(const std::filesystem::path& world_dir);

// Written whole and atomically.
Result<void> write_world_records(const std::filesystem::path& path, const WorldRecord& record);

// Whether a version text uses the numbering that starts at 26: its first piece that reads as
// an unsigned 32-bit number is 26 or more.
bool version_at_least_26(std::string_view version);

}  // namespace ruvo::server
