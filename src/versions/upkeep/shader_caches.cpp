/*
 * Works out the driver cache folders from the environment and the home folder, then empties them
 * one by one. The overload without arguments passes the computed list to the one that does the
 * work. Failures are not reported; they show only as a lower count.
 */
#include "versions/upkeep/shader_caches.hpp"

#include <optional>

#include "platform/known_folders.hpp"

namespace ruvo::versions {

namespace fs = std::filesystem;

namespace shader_caches_detail {

std::optional<fs::path> xdg_cache_dir() {
    // A relative XDG_CACHE_HOME is ignored, as the XDG base directory rules ask, and the home
    // folder decides instead.
    if (auto set = platform::env_folder("XDG_CACHE_HOME"); set && set->is_absolute()) return set;
    if (auto home = platform::home_dir()) return *home / ".cache";
    return std::nullopt;
}

// One try; a sub-folder goes whole, links inside it as links.
bool remove_item(const fs::directory_entry& item) {
    std::error_code ec;
    // is_directory follows links, so the second test sends a linked folder to the plain remove
    // below.
    if (item.is_directory(ec) && !item.is_symlink(ec)) {
        // On an error remove_all returns the largest possible count, so the number alone would
        // look like success.
        const auto removed = fs::remove_all(item.path(), ec);
        return !ec && removed > 0;
    }
    return fs::remove(item.path(), ec) && !ec;
}

bool empty_folder(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(folder, ec)) || ec) return false;
    fs::directory_iterator it(folder, ec);
    if (ec) return false;
    // Collected first: removing while iterating may skip entries.
    std::vector<fs::directory_entry> items;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) items.push_back(*it);
    bool removed_any = false;
    // remove_item has to stand first: the other way round, the first success would short-circuit
    // the rest and leave those items in place.
    for (const auto& item : items) removed_any = remove_item(item) || removed_any;
    return removed_any;
}

}  // namespace shader_caches_detail

std::vector<fs::path> gpu_shader_cache_folders() {
    std::vector<fs::path> folders;
    if (auto cache = shader_caches_detail::xdg_cache_dir()) {
        for (const char* name : {"mesa_shader_cache", "mesa_shader_cache_db"}) folders.push_back(*cache / name);
        folders.push_back(*cache / "nvidia" / "GLCache");
    }
    if (auto home = platform::home_dir()) folders.push_back(*home / ".nv" / "GLCache");
    return folders;
}

std::uint64_t clear_gpu_shader_caches(const std::vector<fs::path>& folders) {
    std::uint64_t counted = 0;
    for (const fs::path& folder : folders) {
        // Counts folders, not items: a missing folder, an empty one and one that loses 200 files
        // give 1.
        if (shader_caches_detail::empty_folder(folder)) ++counted;
    }
    return counted;
}

std::uint64_t clear_gpu_shader_caches() { return clear_gpu_shader_caches(gpu_shader_cache_folders()); }

}  // namespace ruvo::versions
