/*
 * Turns a save folder's name into the path of a world in the active game folder's saves. The name
 * is validated, then resolved against saves, and the result counts only if it holds a level.dat.
 */
#include "hosting/bridge/bridge_world.hpp"

#include <sys/stat.h>

#include "core/names.hpp"
#include "server/files/server_paths.hpp"
#include "settings/instances.hpp"

namespace ruvo::hosting {

namespace {

// lstat, so a link named level.dat does not count.
bool holds_regular_level_dat(const std::filesystem::path& world) {
    struct stat info {};
    return ::lstat((world / "level.dat").c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

Result<std::filesystem::path> resolve_requested_world(const core::AppHandle& app, std::string_view save_folder) {
    // The name comes from a request, so it is checked before it takes part in a path.
    if (auto name = core::validate_server_file_name(save_folder); !name) return fail(std::move(name.error()));
    const auto saves = settings::active_game_dir(&app) / "saves";
    auto world = server::resolve_server_path(saves, save_folder);
    if (!world) return fail(std::move(world.error()));
    // lstat also fails for a missing folder, so that case gets the same text.
    if (!holds_regular_level_dat(*world)) return fail(std::string(requested_world_missing_text));
    return std::move(*world);
}

}  // namespace ruvo::hosting
