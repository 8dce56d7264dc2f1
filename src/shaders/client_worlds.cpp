/*
 * Lists the worlds under a game's saves folder together with their datapack archives, and deletes
 * a single archive from a world. A world counts only while its folder holds a level.dat file that
 * can be found and dated. Listing passes over whatever it cannot read, while the lookup by id and
 * the removal answer an error text. client_world_dir is the gate from a caller's id to a folder,
 * and removal goes through it before it touches a path. The two command bodies at the end apply
 * the same functions to the active game folder.
 */
#include "shaders/client_worlds.hpp"

#include <algorithm>
#include <system_error>

#include "core/names.hpp"
#include "core/paths.hpp"
#include "core/text/utf8.hpp"
#include "settings/instances.hpp"

namespace ruvo::shaders {

namespace fs = std::filesystem;

namespace client_worlds_detail {

struct DatedWorld {
    ClientWorld world;
    fs::file_time_type level_written;
};

// Follows links, so a link to a regular file counts. A failed lookup reads as false instead of
// throwing.
bool is_regular_file_followed(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool has_zip_ending(std::string_view name) { return core::to_lower_ascii(name).ends_with(".zip"); }

std::optional<DatedWorld> read_client_world(const fs::directory_entry& entry) {
    const auto level = entry.path() / "level.dat";
    if (!is_regular_file_followed(level)) return std::nullopt;
    auto name = entry.path().filename().string();
    if (!core::is_valid_utf8(name)) return std::nullopt;
    std::error_code error;
    const auto written = fs::last_write_time(level, error);
    if (error) return std::nullopt;
    return DatedWorld{ClientWorld{.id = name, .name = name, .datapacks = list_world_datapacks(entry.path())}, written};
}

}  // namespace client_worlds_detail

std::vector<ClientWorld> list_client_worlds(const fs::path& game_dir) {
    using namespace client_worlds_detail;
    std::vector<DatedWorld> found;
    std::error_code error;
    fs::directory_iterator entries(game_dir / "saves", error);
    // A saves folder that cannot be opened gives an empty list. An error midway ends the walk but
    // keeps the worlds found so far.
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        if (auto world = read_client_world(*entries)) found.push_back(std::move(*world));
    }
    std::ranges::stable_sort(found, std::ranges::greater{}, &DatedWorld::level_written);
    std::vector<ClientWorld> worlds;
    worlds.reserve(found.size());
    for (auto& dated : found) worlds.push_back(std::move(dated.world));
    return worlds;
}

// The name check must come before the join: an absolute id joined with "/" would replace the saves
// path altogether.
Result<fs::path> client_world_dir(const fs::path& game_dir, std::string_view id) {
    // The name check's own text would quote the name back; the player only needs to know it is no world.
    if (!core::validate_file_name(id)) return fail(std::string(unknown_world_text));
    const auto saves = game_dir / "saves";
    auto folder = saves / id;
    // The level.dat test follows links, so the containment test is what refuses a world folder
    // that is a link leading out of saves.
    if (!client_worlds_detail::is_regular_file_followed(folder / "level.dat") || !core::path_is_within(folder, saves)) {
        return fail(std::string(unknown_world_text));
    }
    return folder;
}

std::vector<std::string> list_world_datapacks(const fs::path& world_dir) {
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator entries(world_dir / "datapacks", error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        auto name = entries->path().filename().string();
        if (core::is_valid_utf8(name) && client_worlds_detail::has_zip_ending(name)) names.push_back(std::move(name));
    }
    // "B.zip" sorts after "a.zip" because both are compared in lower case. "A.zip" and "a.zip"
    // compare equal and keep the folder's order.
    std::ranges::stable_sort(names, std::ranges::less{}, [](const std::string& name) { return core::to_lower_ascii(name); });
    return names;
}

Result<void> remove_client_datapack(const fs::path& game_dir, std::string_view world, std::string_view file_name) {
    auto folder = client_world_dir(game_dir, world);
    if (!folder) return fail(folder.error());
    if (!core::validate_file_name(file_name) || !client_worlds_detail::has_zip_ending(file_name)) {
        return fail(std::string("Invalid file."));
    }
    const auto archive = *folder / "datapacks" / file_name;
    // A folder named like an archive ends here too, so the remove below is not reached for a
    // directory.
    if (!client_worlds_detail::is_regular_file_followed(archive)) return fail(std::string("Datapack not found."));
    std::error_code error;
    // If the archive is a link, the link goes and its target stays. A file already gone by now
    // sets no error and counts as removed.
    fs::remove(archive, error);
    if (error) return fail(os_error_text(error.value()));
    return {};
}

std::vector<ClientWorld> client_worlds() { return list_client_worlds(settings::active_game_dir()); }

Result<void> client_datapack_remove(std::string world, std::string filename) {
    return remove_client_datapack(settings::active_game_dir(), world, filename);
}

}  // namespace ruvo::shaders
