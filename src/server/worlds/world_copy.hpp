#pragma once
// The names that make up a world's content and the walk over it, the bounded copy every world
// copy goes through, the hold on a source world's session.lock, and which software moves need a
// manual migration.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "platform/unique_fd.hpp"

namespace ruvo::server {

inline constexpr std::uint64_t world_copy_byte_limit = 8589934592ULL;
inline constexpr std::uint64_t world_copy_entry_limit = 100000;
inline constexpr std::size_t world_max_depth = 48;

inline constexpr std::string_view world_in_use_text = "Close the source world before copying it. It is still in use.";
inline constexpr std::string_view manual_migration_text =
    "This world layout needs a manual Spigot migration. Keep a backup, or create a new world for the selected software.";

// One of the fifteen top-level names of a world's content (exact bytes).
bool is_world_entry_name(std::string_view name);

// One entry of a world's content met by walk_world_content.
struct WorldContentEntry {
    const std::filesystem::directory_entry& entry;
    const std::string& relative;  // below the root, "/"-separated
    std::filesystem::file_type type;
};

// Visits every entry of world content below `folder` (paths taken relative to `root`), a folder
// before what it holds, and walks into every folder the visit accepts. A link anywhere, even
// where the entry would be passed over, fails with `link_text`; a path deeper than
// world_max_depth fails too; names that are not world content are passed over.
Result<void> walk_world_content(const std::filesystem::path& folder, const std::filesystem::path& root,
                                std::string_view link_text,
                                const std::function<Result<void>(const WorldContentEntry&)>& visit);

struct CopyCounters {
    std::uint64_t bytes = 0;
    std::uint64_t entries = 0;
};

// Copies the world content of `source` into `destination`, paths taken relative to `root`;
// links anywhere refuse the copy, existing targets are never replaced. FIFOs, sockets and
// devices are left out.
Result<void> copy_world_dir(const std::filesystem::path& source, const std::filesystem::path& destination,
                            const std::filesystem::path& root, CopyCounters& counters);

// An open, write-locked session.lock, or none when the world has no such file. The lock is an
// open-file-description lock, which excludes the JVM's FileChannel.lock both ways.
Result<std::optional<platform::UniqueFd>> world_in_use_check(const std::filesystem::path& world_dir);

Result<void> world_layout_error(std::string_view source_engine, std::string_view target_engine, bool new_layout);

// The path of `entry` relative to `root` as "/"-separated text (names kept as their bytes).
Result<std::string> relative_world_text(const std::filesystem::path& entry, const std::filesystem::path& root);

}  // namespace ruvo::server
