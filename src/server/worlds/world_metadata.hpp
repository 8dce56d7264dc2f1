#pragma once
// What a world folder's NBT files say: level name, seed, data version and saved game rules,
// read within fixed limits because the files come from worlds imported from anywhere.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::server {

struct WorldMetadata {
    std::string level_name;
    std::optional<std::string> seed;
    std::optional<std::int32_t> data_version;
    std::map<std::string, std::string> game_rules;
};

// Which extra rules a file's tags are matched against.
enum class NbtKind { level, rules, generation };

inline constexpr std::uint64_t nbt_file_limit = 16777216;
inline constexpr std::uint64_t nbt_inflated_limit = 33554432;

// One gzip-compressed NBT file's bytes, walked into `metadata` (later tags replace earlier).
Result<void> read_nbt_bytes(std::string_view compressed, NbtKind kind, WorldMetadata& metadata);

// One file: refused when it is a link, read up to 16 MiB, then as read_nbt_bytes.
Result<void> read_nbt_file(const std::filesystem::path& file, NbtKind kind, WorldMetadata& metadata);

// level.dat (required), then game_rules.dat and world_gen_settings.dat where the world has them.
Result<WorldMetadata> read_world_metadata(const std::filesystem::path& world_dir);

}  // namespace ruvo::server
