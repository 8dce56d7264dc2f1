#include "launch/game_dir_migration.hpp"

#include <unistd.h>

#include <array>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "core/folders.hpp"
#include "core/paths.hpp"
#include "platform/rename.hpp"

namespace ruvo::launch {

namespace fs = std::filesystem;

namespace migration_detail {

constexpr std::array<std::string_view, 8> carried_files = {
    "options.txt", "optionsof.txt",  "optionsfabric.txt", "servers.dat",
    "servers.allowed.dat", "keybinds.txt", "usercache.json", "command_history.txt"};

std::string error_text(const std::error_code& ec) { return os_error_text(ec.value()); }

// A copy that is interrupted halfway would leave a newer, truncated file that no later run
// replaces; so the copy lands under a side name and takes the real one only when whole.
bool copy_file_whole(const fs::path& from, const fs::path& to) {
    const fs::path side = to.parent_path() / fmt::format(".{}.copying-{}", to.filename().string(), ::getpid());
    std::error_code ec;
    fs::copy_file(from, side, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(side, to, ec);
    if (!ec) return true;
    fs::remove(side, ec);
    return false;
}

// True when nothing is left to do for this file.
bool carry_file(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (!fs::exists(to, ec)) {
        if (ec) return false;
        fs::create_directories(to.parent_path(), ec);
        return !ec && copy_file_whole(from, to);
    }
    const auto old_time = fs::last_write_time(from, ec);
    if (ec) return true;  // no way to compare now, nor at a later launch
    const auto current_time = fs::last_write_time(to, ec);
    if (ec || old_time <= current_time) return true;
    return copy_file_whole(from, to);
}

bool carry_files(const fs::path& old_dir, const fs::path& game_dir) {
    bool whole = true;
    for (std::string_view name : carried_files) {
        std::error_code ec;
        if (!fs::is_regular_file(old_dir / name, ec)) continue;
        whole = carry_file(old_dir / name, game_dir / name) && whole;
    }
    return whole;
}

bool is_side_name_of(const std::string& entry, const std::string& prefix) {
    if (!entry.starts_with(prefix) || entry.size() == prefix.size()) return false;
    return entry.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
}

// Side folders left by a run that ended while copying this world.
void remove_stale_side_folders(const fs::path& saves, const std::string& world) {
    const std::string prefix = fmt::format(".{}.copying-", world);
    std::error_code ec;
    fs::directory_iterator it(saves, ec);
    std::vector<fs::path> stale;
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (is_side_name_of(it->path().filename().string(), prefix)) stale.push_back(it->path());
    }
    for (const auto& folder : stale) fs::remove_all(folder, ec);
}

// A world appears under its own name only once it was copied whole.
bool carry_world(const fs::path& from, const fs::path& saves, const std::string& world) {
    remove_stale_side_folders(saves, world);
    const fs::path side = saves / fmt::format(".{}.copying-{}", world, ::getpid());
    bool whole = copy_dir_recursive(from, side).has_value();
    whole = whole && platform::rename_no_replace(side, saves / world).has_value();
    if (!whole) {
        std::error_code ec;
        fs::remove_all(side, ec);
    }
    return whole;
}

bool carry_worlds(const fs::path& old_dir, const fs::path& game_dir) {
    std::error_code ec;
    const fs::path old_saves = old_dir / "saves";
    const auto saves_type = fs::status(old_saves, ec).type();
    // No worlds to carry; a folder that cannot be looked at is tried again.
    if (saves_type != fs::file_type::directory) {
        return saves_type != fs::file_type::none && saves_type != fs::file_type::unknown;
    }
    fs::directory_iterator it(old_saves, ec);
    if (ec) return false;
    const fs::path saves = game_dir / "saves";
    fs::create_directories(saves, ec);
    bool whole = true;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return false;
        std::error_code entry_ec;
        if (!it->is_directory(entry_ec)) continue;
        const std::string world = it->path().filename().string();
        if (core::place_may_be_taken(saves / world)) continue;
        whole = carry_world(it->path(), saves, world) && whole;
    }
    return !ec && whole;
}

void write_marker(const fs::path& marker) {
    std::ofstream out(marker, std::ios::binary | std::ios::trunc);
    out << "ok";
}

}  // namespace migration_detail

void migrate_isolated_game_dir(const core::AppHandle& app, const fs::path& game_dir) {
    const fs::path app_data = core::app_data_folder(&app);
    if (app_data.empty()) return;
    const fs::path old_dir = app_data / "minecraft";
    std::error_code ec;
    if (!fs::is_directory(old_dir, ec)) return;
    const fs::path marker = app_data / isolated_migration_marker;
    if (core::place_may_be_taken(marker)) return;

    const bool files_whole = migration_detail::carry_files(old_dir, game_dir);
    const bool worlds_whole = migration_detail::carry_worlds(old_dir, game_dir);
    // Anything that failed is tried again at the next launch; what was carried is not carried twice.
    if (files_whole && worlds_whole) migration_detail::write_marker(marker);
}

Result<void> copy_dir_recursive(const fs::path& source, const fs::path& destination) {
    std::error_code ec;
    fs::create_directories(destination, ec);
    if (ec) return fail(migration_detail::error_text(ec));
    fs::directory_iterator it(source, ec);
    if (ec) return fail(migration_detail::error_text(ec));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return fail(migration_detail::error_text(ec));
        const fs::path target = destination / it->path().filename();
        std::error_code entry_ec;
        if (it->is_directory(entry_ec)) {
            if (auto copied = copy_dir_recursive(it->path(), target); !copied) return copied;
            continue;
        }
        fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, ec);
        if (ec) return fail(migration_detail::error_text(ec));
    }
    if (ec) return fail(migration_detail::error_text(ec));
    return {};
}

}  // namespace ruvo::launch
