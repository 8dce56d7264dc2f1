// The blocking steps between the installation's awaits.

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/names.hpp"
#include "core/text/utf8.hpp"
#include "loaders/forge_install_steps.hpp"
#include "loaders/installer_entry.hpp"
#include "versions/files/download_sha1.hpp"

namespace ruvo::loaders {

namespace forge_install_steps_detail {

bool is_blank(std::string_view text) { return core::trim_white_space(text).empty(); }

// Telling "cannot be opened" (the system's text) from "not an archive" (damaged).
Result<void> check_openable(const std::filesystem::path& file) {
    // O_CLOEXEC keeps the descriptor out of a child process that another thread might start in
    // this short moment.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return os_error();
    ::close(fd);
    return {};
}

// Goes from one entry to the next: install_profile.json names the entry holding the version JSON,
// and that gives the version id and further libraries. Any missing or unreadable entry ends it
// with a text naming what was wrong.
Result<OpenedInstaller> read_profile_and_version(const ForgeInstallLayout& layout, const LoaderBuild& build,
                                                 std::shared_ptr<const core::zip::Archive> archive) {
    const auto profile_bytes = read_installer_entry(*archive, "install_profile.json");
    if (!profile_bytes) return fail(fmt::format("{} installer has no install_profile.json", layout.display_name));
    auto profile = read_install_profile(*profile_bytes);
    if (!profile) return fail(fmt::format("install_profile.json: {}", profile.error()));
    // Either sign marks the old format. Passing this test also guarantees that `json` holds a
    // value, which the lines below dereference.
    if (profile->version_info || !profile->json) {
        return fail(fmt::format("{} for Minecraft {} uses the old installer format, which RUVO does not support. "
                                "Try a newer Minecraft version.",
                                layout.display_name, build.minecraft_version));
    }
    auto version_bytes = read_installer_entry(*archive, *profile->json);
    if (!version_bytes) return fail(fmt::format("{} installer has no {}", layout.display_name, *profile->json));
    auto version = read_version_json_libraries(*version_bytes);
    if (!version) return fail(fmt::format("version.json: {}", version.error()));
    // The id later names a folder and a file below `versions`, so it is checked before anything is
    // built from it.
    if (auto safe = core::validate_file_name(version->id); !safe) return fail(std::move(safe.error()));
    // The raw bytes travel beside the parsed form because finish_forge_install writes them to disk
    // unchanged; the parsed form supplies the id and the libraries.
    return OpenedInstaller{.archive = std::move(archive),
                           .profile = std::move(*profile),
                           .version_json = std::move(*version_bytes),
                           .version = std::move(*version)};
}

}  // namespace forge_install_steps_detail

Result<OpenedInstaller> open_forge_installer(const ForgeInstallLayout& layout, const LoaderBuild& build) {
    using namespace forge_install_steps_detail;
    // Must come before the archive is opened: a file that merely cannot be opened, for lack of
    // permission for instance, is reported here and does not reach the removal below.
    if (auto openable = check_openable(layout.installer); !openable) return fail(std::move(openable.error()));
    auto archive = core::zip::Archive::open(layout.installer);
    if (!archive) {
        std::error_code ignored;
        // With the file gone, the next attempt downloads a new one. A failed removal is ignored,
        // since the damage is the error worth reporting.
        std::filesystem::remove(layout.installer, ignored);
        return fail(fmt::format("{} installer is damaged: {}", layout.display_name, archive.error()));
    }
    return read_profile_and_version(layout, build,
                                    std::make_shared<const core::zip::Archive>(std::move(*archive)));
}

// Tries the cheapest source first: the file in place, then the copy inside the installer, then the
// network. The download itself is left to fetch_libraries; this only reports that one is needed,
// with the address and the target.
Result<PlacedLibrary> place_forge_library(const ProfileLibrary& library, const core::zip::Archive& installer,
                                          const std::filesystem::path& libraries, const launch::LaunchStop& stop) {
    using forge_install_steps_detail::is_blank;
    auto source = library_url(library);
    if (!source) return PlacedLibrary{};
    PlacedLibrary placed{.action = LibraryAction::present, .source = std::move(*source), .target = {}};
    // The source has been moved into `placed`, so its path must be read from there.
    placed.target = libraries / placed.source.path;
    const std::string_view sha1 = core::trim_white_space(placed.source.sha1);
    // With a hash the content decides, so an altered file is replaced. Without one, a regular file
    // of at least one byte is enough.
    const bool present = sha1.empty() ? is_nonempty_regular_file(placed.target)
                                      : versions::sha1_file(placed.target, sha1, stop);
    if (present) return placed;
    // A stop during hashing can read as "not present". Checking here keeps the target from being
    // rewritten after a cancel.
    if (auto cancelled = launch::check_launch_cancelled(stop); !cancelled) return fail(std::move(cancelled.error()));
    // The installer keeps its copies under the same relative path: g/a/1/a-1.jar is looked up as
    // maven/g/a/1/a-1.jar.
    if (const auto shipped = read_installer_entry(installer, fmt::format("maven/{}", placed.source.path))) {
        if (auto written = write_file_replacing(placed.target, *shipped); !written) {
            return fail(std::move(written.error()));
        }
        placed.action = LibraryAction::extracted;
        return placed;
    }
    // Neither shipped nor downloadable is left open here, because such a file can be the output of
    // a processor.
    placed.action = is_blank(placed.source.url) ? LibraryAction::unresolved : LibraryAction::download;
    return placed;
}

Result<InstallerVariables> prepare_installer_variables(const OpenedInstaller& opened,
                                                       const ForgeInstallLayout& layout, const LoaderBuild& build,
                                                       const LoaderInstallPaths& paths) {
    std::error_code error;
    // A folder left by an earlier attempt is not an error, so a repeated installation can go on.
    std::filesystem::create_directories(layout.work_folder, error);
    if (error) return fail(os_error_text(error.value()));
    InstallerVariables variables;
    for (const auto& [name, value] : opened.profile.data) {
        // An empty client value leaves its name undefined instead of defining it as an empty text.
        if (value.client.empty()) continue;
        auto resolved = resolve_data_value(value.client, paths.libraries, *opened.archive, layout.work_folder);
        if (!resolved) return fail(std::move(resolved.error()));
        variables[name] = std::move(*resolved);
    }
    // The fixed names are set after the profile's own data, so they win when the profile defines
    // the same name.
    variables["SIDE"] = "client";
    variables["MINECRAFT_JAR"] = path_text(paths.client_jar);
    variables["MINECRAFT_VERSION"] = build.minecraft_version;
    variables["ROOT"] = path_text(paths.game_root);
    variables["INSTALLER"] = path_text(layout.installer);
    variables["LIBRARY_DIR"] = path_text(paths.libraries);
    return variables;
}

// Looks again at the libraries nothing could place, now that the processors have run. It collects
// every name still missing before failing, so one message lists them all, as in "a:b:1, c:d:2".
Result<void> check_forge_libraries_complete(const ForgeInstallLayout& layout,
                                            const std::vector<ProfileLibrary>& unresolved,
                                            const std::filesystem::path& libraries) {
    std::string missing;
    for (const auto& library : unresolved) {
        const auto source = library_url(library);
        if (!source || is_nonempty_regular_file(libraries / source->path)) continue;
        if (!missing.empty()) missing.append(", ");
        missing.append(library.name);
    }
    if (missing.empty()) return {};
    return fail(fmt::format("{} installation is incomplete. Missing: {}", layout.display_name, missing));
}

// The write order matters. completed_forge_install starts at the version-id file, so that one
// comes last: when a first installation breaks off earlier, the file is absent and the build
// counts as not installed.
Result<InstalledLoader> finish_forge_install(const ForgeInstallLayout& layout, const LoaderBuild& build,
                                             const LoaderInstallPaths& paths, const OpenedInstaller& opened) {
    const std::string& id = opened.version.id;
    auto version_json = version_json_path(paths.game_root, id);
    if (auto written = write_file_replacing(version_json, opened.version_json); !written) {
        return fail(std::move(written.error()));
    }
    const auto marker = version_json.parent_path() / ".ruvo-loader-installed";
    // The marker holds the loader version, the very text completed_forge_install compares with the
    // requested build.
    if (auto written = write_file_replacing(marker, build.loader_version); !written) {
        return fail(std::move(written.error()));
    }
    if (auto written = write_file_replacing(layout.version_id_file, id); !written) {
        return fail(std::move(written.error()));
    }
    std::error_code ignored;
    // The work folder goes only after all three files are written. Failing to remove it does not
    // undo a finished installation, so the error is dropped.
    std::filesystem::remove_all(layout.work_folder, ignored);
    return InstalledLoader{.version_id = id, .version_json = std::move(version_json)};
}

}  // namespace ruvo::loaders
