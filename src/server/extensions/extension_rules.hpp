#pragma once
// The rules every path that installs, changes or starts managed content applies: which loader
// tags a server software takes for a kind, whether a release suits the server, whether the
// enabled content is consistent, and the shape of provider ids.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "server/extensions/extension_records.hpp"
#include "server/extensions/modrinth_version.hpp"

namespace ruvo::server {

inline constexpr std::string_view unsupported_content_kind_text =
    "Choose server software that supports this content type first.";
inline constexpr std::string_view incompatible_release_text =
    "Content is not compatible with this server version and loader.";
inline constexpr std::string_view missing_dependency_text = "An enabled project is missing a required dependency.";
inline constexpr std::string_view pinned_version_differs_text =
    "An installed project requires a different dependency version.";
inline constexpr std::string_view projects_conflict_text = "The selected projects conflict with each other.";
inline constexpr std::string_view invalid_project_id_text = "Invalid content project or version ID.";

// The Modrinth loader tags, in order, that content of `kind` must declare to run on `engine`.
Result<std::vector<std::string>> content_kinds_for_software(std::string_view engine, std::string_view kind);

// Game version, then loaders, then environment.
Result<void> check_release_compatibility(const modrinth::Version& release, std::string_view minecraft_version,
                                         const std::vector<std::string>& accepted_loaders);

// Requirements, pins and incompatibilities among the enabled records, scope by scope.
Result<void> check_extension_set(const std::vector<Extension>& records);

// 1 to 80 bytes of ASCII letters, digits, "-" and "_".
bool is_modrinth_id(std::string_view id);
Result<void> check_modrinth_id(std::string_view id);

// Only ids that Modrinth gave: imports ("local-…") and CurseForge files ("cf-…") name no
// Modrinth project, though anyone could register such a slug there.
bool is_modrinth_record(const Extension& record);

bool same_scope(const std::optional<std::string>& a, const std::optional<std::string>& b);

// "plugins", "mods" or "{world}/datapacks"; the kind has been checked already.
std::string content_folder(std::string_view kind, const std::optional<std::string>& world);
// ".zip" for datapacks, ".jar" for the rest.
std::string_view content_file_ending(std::string_view kind);
// What a disabled record's file name ends in.
inline constexpr std::string_view disabled_content_suffix = ".disabled";

}  // namespace ruvo::server
