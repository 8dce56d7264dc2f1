#pragma once
// One cache path removed for the user, with the label the user is shown for it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/remove_dir_with_retries.hpp"
#include "core/result.hpp"

namespace ruvo::versions {

// Removes one file or link; the error of the removal, or none.
using FileRemover = std::function<std::error_code(const std::filesystem::path&)>;

// How cache entries go. The defaults are the real removals; tests make them fail.
struct CacheRemoval {
    std::uint32_t folder_attempts = 5;
    core::TreeRemover remove_tree;  // empty: the plain tree removal
    FileRemover remove_file;        // empty: the plain file removal
};

// Nothing at `path`: success without a label. A link, whatever it points at, is removed as a
// link and its target stays. A folder goes through remove_dir_with_retries; anything else is
// deleted as a file ("Could not delete {path}: {error}"). On success `label` is appended.
Result<void> remove_cache_entry(const std::filesystem::path& path, std::string_view label,
                                std::vector<std::string>& labels, const CacheRemoval& removal = {});

// An entry of a listed folder: its path, and its name as text (what is not UTF-8 becomes U+FFFD).
struct ListedFolder {
    std::filesystem::path path;
    std::string name;
};

// The entries right inside `folder` that are folders or links to folders, by name. Nothing when
// the folder cannot be listed; an entry that cannot be read is left out.
std::vector<ListedFolder> folders_in(const std::filesystem::path& folder);

}  // namespace ruvo::versions
