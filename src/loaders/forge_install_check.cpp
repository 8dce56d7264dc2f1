// Where a build's files go and whether it is already installed.

#include <fmt/format.h>

#include "core/names.hpp"
#include "core/paths.hpp"
#include "core/read_file.hpp"
#include "core/text/utf8.hpp"
#include "launch/basics/launch_log.hpp"
#include "loaders/forge_install_steps.hpp"

namespace ruvo::loaders {

namespace forge_install_check_detail {

// An unreadable file gives nothing, which callers treat as not installed. Trimming lets a file
// ending in a line break still compare equal to the plain text.
std::optional<std::string> read_trimmed(const std::filesystem::path& file) {
    auto bytes = core::read_file_bytes(file);
    if (!bytes) return std::nullopt;
    return std::string(core::trim_white_space(*bytes));
}

}  // namespace forge_install_check_detail

void emit_loader_progress(core::AppHandle& app, std::vector<std::string>& log, std::string_view message) {
    launch::emit_launch_progress(app, message, loader_install_progress);
    log.push_back(fmt::format("  {}", message));
}

bool is_nonempty_regular_file(const std::filesystem::path& path) {
    std::error_code error;
    // symlink_status looks at the entry itself, so a link is refused even when it points to a good
    // file. The error-code overloads make a missing file a plain false instead of an exception.
    const auto status = std::filesystem::symlink_status(path, error);
    if (error || !std::filesystem::is_regular_file(status)) return false;
    const auto size = std::filesystem::file_size(path, error);
    return !error && size > 0;
}

bool version_libraries_present(const std::filesystem::path& version_json, const std::filesystem::path& libraries) {
    const auto bytes = core::read_file_bytes(version_json);
    if (!bytes) return false;
    const auto version = read_version_json_libraries(*bytes);
    if (!version) return false;
    for (const auto& library : version->libraries) {
        const auto source = library_url(library);
        // A library without a place cannot be looked for, so it does not count as missing.
        if (source && !is_nonempty_regular_file(libraries / source->path)) return false;
    }
    return true;
}

std::filesystem::path version_json_path(const std::filesystem::path& game_root, const std::string& version_id) {
    // The id names both the folder and the file: "a-1" gives versions/a-1/a-1.json.
    return game_root / "versions" / version_id / fmt::format("{}.json", version_id);
}

Result<ForgeInstallLayout> forge_install_layout(const LoaderBuild& build, const std::filesystem::path& game_root) {
    const std::string installer = fmt::format("{}-installer.jar", build.loader_version);
    const std::string version_id = fmt::format("{}.version-id", build.loader_version);
    const std::string work = fmt::format("{}-work", build.loader_version);
    // The loader version becomes part of three names, each checked before it is joined to a
    // folder. For 47.2.0 they are 47.2.0-installer.jar, 47.2.0.version-id and 47.2.0-work.
    for (const auto& name : {installer, version_id, work}) {
        if (auto safe = core::validate_file_name(name); !safe) return fail(std::move(safe.error()));
    }
    const auto build_folder = game_root / "loaders" / mod_loader_id(build.kind);
    return ForgeInstallLayout{.display_name = std::string(mod_loader_display_name(build.kind)),
                              .build_folder = build_folder,
                              .installer = build_folder / installer,
                              .version_id_file = build_folder / version_id,
                              .work_folder = build_folder / work};
}

// Follows the trail finish_forge_install leaves: the version-id file names the version folder, and
// the marker there must name this loader version. Nothing as the answer means "install again",
// never an error.
std::optional<InstalledLoader> completed_forge_install(const ForgeInstallLayout& layout, const LoaderBuild& build,
                                                       const LoaderInstallPaths& paths) {
    using forge_install_check_detail::read_trimmed;
    const auto id = read_trimmed(layout.version_id_file);
    // The id was read from disk and is about to become a folder name, so it must pass as a single
    // file name first.
    if (!id || !core::is_safe_file_name(*id)) return std::nullopt;
    const auto marker = read_trimmed(paths.game_root / "versions" / *id / ".ruvo-loader-installed");
    // Another build may have written the same version id since; its marker then holds a different
    // loader version and this build is installed again.
    if (!marker || *marker != build.loader_version) return std::nullopt;
    auto version_json = version_json_path(paths.game_root, *id);
    // Left for last because it parses the JSON and looks up the libraries on disk. A library
    // deleted after the installation is noticed here.
    if (!version_libraries_present(version_json, paths.libraries)) return std::nullopt;
    return InstalledLoader{.version_id = *id, .version_json = std::move(version_json)};
}

}  // namespace ruvo::loaders
