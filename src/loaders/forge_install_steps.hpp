#pragma once
// The blocking steps of a Forge or NeoForge installation, in the order install_forge_loader
// takes them; each runs on the blocking pool between the installation's awaits.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "core/zip/archive.hpp"
#include "launch/basics/preparation.hpp"
#include "loaders/forge_install.hpp"
#include "loaders/forge_profile.hpp"
#include "loaders/install_processors.hpp"

namespace ruvo::loaders {

// Where one build's files go, below the game root's `loaders` folder.
struct ForgeInstallLayout {
    std::string display_name;  // "Forge", "NeoForge"
    std::filesystem::path build_folder;
    std::filesystem::path installer;
    std::filesystem::path version_id_file;
    std::filesystem::path work_folder;
};

// The loader version becomes part of three file names; one that would leave the build folder or
// is no safe name is refused with the name check's text before any file is touched.
Result<ForgeInstallLayout> forge_install_layout(const LoaderBuild& build, const std::filesystem::path& game_root);

// The SHA-1 the maven publishes beside the installer ("{installer_url}.sha1"), in lower case.
// Without it nothing is installed: the installer's processors run as programs.
Result<std::string> fetch_installer_sha1(const core::http::HttpClient& client, const ForgeInstallLayout& layout,
                                         const std::string& installer_url, const launch::LaunchStop& stop);

// Not a folder, not a link, more than 0 bytes.
bool is_nonempty_regular_file(const std::filesystem::path& path);

std::filesystem::path version_json_path(const std::filesystem::path& game_root, const std::string& version_id);

// The installed build when its version-id file, marker and libraries say it is complete. Any
// read that fails only means "not installed".
std::optional<InstalledLoader> completed_forge_install(const ForgeInstallLayout& layout, const LoaderBuild& build,
                                                       const LoaderInstallPaths& paths);

// The installer opened, with its profile and version JSON read and checked.
struct OpenedInstaller {
    std::shared_ptr<const core::zip::Archive> archive;
    InstallProfile profile;
    std::string version_json;  // the entry's bytes, written unchanged at the end
    VersionJsonLibraries version;
};

// A damaged installer is deleted so that the next attempt fetches it again.
Result<OpenedInstaller> open_forge_installer(const ForgeInstallLayout& layout, const LoaderBuild& build);

// What the library pass does with one library.
enum class LibraryAction { skip, present, extracted, download, unresolved };

struct PlacedLibrary {
    LibraryAction action = LibraryAction::skip;
    LibrarySource source;
    std::filesystem::path target;
};

// Looks for the library on disk (by SHA-1 when one is given, else by size), then in the
// installer's "maven/" folder, which it extracts; else says whether it can be downloaded.
Result<PlacedLibrary> place_forge_library(const ProfileLibrary& library, const core::zip::Archive& installer,
                                          const std::filesystem::path& libraries, const launch::LaunchStop& stop);

// The work folder, the profile's client data resolved in it, then the six fixed names.
Result<InstallerVariables> prepare_installer_variables(const OpenedInstaller& opened,
                                                       const ForgeInstallLayout& layout, const LoaderBuild& build,
                                                       const LoaderInstallPaths& paths);

// The libraries no step could place that the processors did not make either.
Result<void> check_forge_libraries_complete(const ForgeInstallLayout& layout,
                                            const std::vector<ProfileLibrary>& unresolved,
                                            const std::filesystem::path& libraries);

// The version JSON, the marker, then the version-id file (last, so that only a whole install
// counts); the work folder goes after.
Result<InstalledLoader> finish_forge_install(const ForgeInstallLayout& layout, const LoaderBuild& build,
                                             const LoaderInstallPaths& paths, const OpenedInstaller& opened);

}  // namespace ruvo::loaders
