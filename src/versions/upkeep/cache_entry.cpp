/*
 * Removes cache paths one at a time and lists sub-folders by name, the two steps that larger
 * clean-ups are built from. remove_cache_entry looks at the path without following links, sends
 * real folders to the retrying tree removal and everything else to the single-file removal, and
 * records the label only after success. Removers set in CacheRemoval take the place of the plain
 * ones.
 */
#include "versions/upkeep/cache_entry.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/text/utf8.hpp"

namespace ruvo::versions {

namespace fs = std::filesystem;

namespace cache_entry_detail {

std::error_code remove_file_plainly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);  // a link goes as a link
    return ec;
}

Result<void> remove_folder(const fs::path& path, const CacheRemoval& removal) {
    if (removal.remove_tree) return core::remove_dir_with_retries(path, removal.folder_attempts, removal.remove_tree);
    return core::remove_dir_with_retries(path, removal.folder_attempts);
}

Result<void> remove_file(const fs::path& path, const CacheRemoval& removal) {
    const std::error_code ec = removal.remove_file ? removal.remove_file(path) : remove_file_plainly(path);
    if (!ec) return {};
    return fail(fmt::format("Could not delete {}: {}", path.string(), os_error_text(ec.value())));
}

}  // namespace cache_entry_detail

Result<void> remove_cache_entry(const fs::path& path, std::string_view label, std::vector<std::string>& labels,
                                const CacheRemoval& removal) {
    std::error_code ec;
    // Never followed: a linked cache folder is the user's own arrangement, and its target
    // may hold anything.
    const auto status = fs::symlink_status(path, ec);
    // A status that cannot be read ends like a missing path: success, and no label.
    if (ec || status.type() == fs::file_type::not_found) return {};
    const Result<void> removed = fs::is_directory(status) ? cache_entry_detail::remove_folder(path, removal)
                                                          : cache_entry_detail::remove_file(path, removal);
    if (!removed) return removed;
    labels.emplace_back(label);
    return {};
}

std::vector<ListedFolder> folders_in(const fs::path& folder) {
    std::vector<ListedFolder> found;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return found;
    // After an error the iterator equals the end, so a listing that breaks off midway still
    // returns the folders found so far.
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        std::error_code status_ec;
        // Follows links, unlike remove_cache_entry, so a link to a folder is listed here and later
        // removed as a link.
        if (!fs::is_directory(it->path(), status_ec) || status_ec) continue;
        found.push_back({it->path(), core::decode_utf8_lossy(it->path().filename().native())});
    }
    // The listing's own order differs between file systems; the user sees labels by name.
    std::ranges::sort(found, {}, [](const ListedFolder& entry) { return entry.path.filename().native(); });
    return found;
}

}  // namespace ruvo::versions
