/*
 * Prepares the folder in which a loader's game runs. The mods place is first cleared of an old
 * link or a player's folder, then linked to the launch's mods folder or filled with a managed
 * copy. Only after that succeeds are the shared folders linked and the settings files copied from
 * the game directory. Errors in the mods steps end the call, while those in the sharing steps are
 * passed over.
 */
#include "launch/mods_link.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "core/folders.hpp"
#include "core/paths.hpp"
#include "launch/basics/mods_folder_check.hpp"

namespace ruvo::launch {

namespace fs = std::filesystem;

namespace mods_link_detail {

constexpr std::array<std::string_view, 4> shared_folders = {"saves", "resourcepacks", "shaderpacks", "screenshots"};
constexpr std::array<std::string_view, 2> taken_over_files = {"options.txt", "servers.dat"};

std::string error_text(const std::error_code& ec) { return os_error_text(ec.value()); }

// A clock set before 1970 gives 0, so the backup folder's name never holds a minus sign.
std::int64_t unix_seconds() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return seconds > 0 ? seconds : 0;
}

// Follows links, so a link whose target is gone counts as absent, and so does a path that cannot
// be queried.
bool exists_following(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// A link left by an earlier launch goes, so the new one follows this launch's mods folder; a
// player's own folder is moved aside, never deleted; a managed copy stays.
Result<void> clear_the_way(const fs::path& instance, const fs::path& mods) {
    std::error_code ec;
    // Looks at the link itself; following it would make a link to a folder look like a player's
    // own folder.
    const auto status = fs::symlink_status(mods, ec);
    if (fs::is_symlink(status)) {
        // On a symbolic link rmdir fails and unlink removes the link alone, leaving the folder
        // behind it untouched. The errno reported is that of unlink, the last call made.
        if (::rmdir(mods.c_str()) == 0 || ::unlink(mods.c_str()) == 0) return {};
        return fail(fmt::format("Could not update the mods link: {}", os_error_text(errno)));
    }
    // Nothing there, a plain file and a managed copy all pass through unchanged; only an unmarked
    // folder goes on to be renamed.
    if (!fs::is_directory(status) || exists_following(mods / managed_mods_marker)) return {};
    // The backup stays inside the instance folder, named by the second, such as
    // "mods-backup-1700000000".
    fs::rename(mods, instance / fmt::format("mods-backup-{}", unix_seconds()), ec);
    if (ec) return fail(error_text(ec));
    return {};
}

Result<void> link_or_copy_mods(const fs::path& mods, const fs::path& mods_source) {
    // A link is tried only when the place is free. The copy is the fallback when linking fails.
    if (!exists_following(mods) && !create_directory_junction(mods, mods_source)) {
        return copy_managed_mods(mods_source, mods);  // the link's own error is not the player's concern
    }
    // A managed copy from an earlier launch, or a link to a folder that is itself one.
    if (exists_following(mods / managed_mods_marker)) return copy_managed_mods(mods_source, mods);
    return {};
}

void share_game_folders(const fs::path& instance, const fs::path& game_dir) {
    for (std::string_view name : shared_folders) {
        const auto in_instance = instance / name;
        // A dangling link too: the player may have moved it.
        if (core::place_may_be_taken(in_instance)) continue;
        std::error_code ec;
        // The target is made first, so that the new link does not dangle. If that fails, the
        // folder is simply not shared.
        fs::create_directories(game_dir / name, ec);
        if (!ec) (void)create_directory_junction(in_instance, game_dir / name);
    }
}

void take_over_files(const fs::path& instance, const fs::path& game_dir) {
    for (std::string_view name : taken_over_files) {
        std::error_code ec;
        // A file already in the instance wins, so settings changed there are not overwritten by a
        // later launch.
        if (core::place_may_be_taken(instance / name) || !fs::is_regular_file(game_dir / name, ec)) continue;
        fs::copy_file(game_dir / name, instance / name, fs::copy_options::none, ec);
    }
}

}  // namespace mods_link_detail

fs::path loader_instance_dir(const fs::path& game_dir, loaders::ModLoader loader) {
    core::migrate_legacy_launcher_dir(game_dir);
    return game_dir / "ruvo" / "instances" / std::string(loaders::mod_loader_id(loader));
}

Result<fs::path> update_managed_mods_link(const fs::path& game_dir, loaders::ModLoader loader,
                                          const fs::path& mods_source) {
    const fs::path instance = loader_instance_dir(game_dir, loader);
    std::error_code ec;
    fs::create_directories(instance, ec);
    if (ec) return fail(mods_link_detail::error_text(ec));
    // The mods folder may not exist yet, and the link needs a target.
    fs::create_directories(mods_source, ec);
    if (ec) return fail(mods_link_detail::error_text(ec));

    const fs::path mods = instance / "mods";
    if (auto cleared = mods_link_detail::clear_the_way(instance, mods); !cleared) return fail(cleared.error());
    if (auto linked = mods_link_detail::link_or_copy_mods(mods, mods_source); !linked) return fail(linked.error());

    mods_link_detail::share_game_folders(instance, game_dir);
    mods_link_detail::take_over_files(instance, game_dir);
    return instance;
}

bool is_fabric_mod_jar(const fs::path& jar) { return check_mods_folder(jar); }

}  // namespace ruvo::launch
