/*
 * Builds the file names of managed datapack archives and reads the ids back out of them. The
 * builders do not check their text arguments, so callers validate ids first; the parser applies
 * the same id rule to both halves.
 */
#include "shaders/datapack_names.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace ruvo::shaders {

namespace datapack_names_detail {

constexpr std::string_view managed_start = "ruvo-";
constexpr std::string_view archive_end = ".zip";
constexpr std::size_t max_content_id = 64;

bool is_id_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace datapack_names_detail

bool is_valid_content_id(std::string_view id) {
    return !id.empty() && id.size() <= datapack_names_detail::max_content_id &&
           std::ranges::all_of(id, datapack_names_detail::is_id_byte);
}

Result<void> validate_content_id(std::string_view id) {
    if (!is_valid_content_id(id)) return fail(std::string(invalid_project_text));
    return {};
}

std::optional<ManagedDatapackName> parse_managed_datapack_name(std::string_view file_name) {
    using namespace datapack_names_detail;
    // 9 is the length of "ruvo-" plus ".zip". Without this bound the two could overlap and the
    // length computed below would wrap around.
    if (file_name.size() < 9 || !file_name.starts_with(managed_start) || !file_name.ends_with(archive_end)) {
        return std::nullopt;
    }
    const auto ids = file_name.substr(managed_start.size(), file_name.size() - managed_start.size() - archive_end.size());
    // The first dash splits the ids, so the version may hold dashes: "ruvo-AbC-1-2.zip" reads as
    // project "AbC" and version "1-2".
    const auto dash = ids.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const auto project = ids.substr(0, dash);
    const auto version = ids.substr(dash + 1);
    // This also drops empty halves, as in "ruvo--x.zip", where the project has no bytes.
    if (!is_valid_content_id(project) || !is_valid_content_id(version)) return std::nullopt;
    return ManagedDatapackName{std::string(project), std::string(version)};
}

std::string modrinth_datapack_file_name(std::string_view project_id, std::string_view version_id) {
    return fmt::format("ruvo-{}-{}.zip", project_id, version_id);
}

std::string modrinth_datapack_prefix(std::string_view project_id) { return fmt::format("ruvo-{}-", project_id); }

std::string curseforge_datapack_file_name(std::uint64_t mod_id, std::uint64_t file_id) {
    return fmt::format("ruvo-cf{}-{}.zip", mod_id, file_id);
}

// The closing dash keeps mods apart: "ruvo-cf5-" does not match "ruvo-cf51-9.zip".
std::string curseforge_datapack_prefix(std::uint64_t mod_id) { return fmt::format("ruvo-cf{}-", mod_id); }

}  // namespace ruvo::shaders
