/*
 * Joining and the absolute-path check work on the text alone; the other functions ask the disk. Of
 * those, path_is_within follows every link on both sides, while the rest look at the entry itself
 * through lstat or symlink_status.
 */
#include "core/paths.hpp"

#include <algorithm>
#include <string>
#include <sys/stat.h>

#include "core/names.hpp"

namespace ruvo::core {

namespace fs = std::filesystem;

namespace {

// Expects backslashes already turned into "/", so that one test for a leading "/" also catches
// "\dir" and "\\server\share".
bool starts_with_prefix_or_root(std::string_view path) {
    const bool drive = path.size() >= 2 && path[1] == ':' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    // A single leading separator is a root; a pair starts a share, device or extended path.
    return drive || path.starts_with('/');
}

}  // namespace

std::optional<fs::path> join_safe_relative_path(const fs::path& base, std::string_view relative) {
    std::string unified(relative);
    std::ranges::replace(unified, '\\', '/');
    if (starts_with_prefix_or_root(unified)) return std::nullopt;
    fs::path joined = base;
    bool named = false;
    std::string_view rest = unified;
    while (!rest.empty()) {
        const auto end = std::min(rest.find('/'), rest.size());
        const auto component = rest.substr(0, end);
        // The last component has no separator behind it, so the step is capped at what is left;
        // removing more than the view holds is undefined.
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (component.empty() || component == ".") continue;
        // ".." is refused even where it would stay inside, as in "a/../b". Empty and "."
        // components were skipped above, so "mods//./a.jar" joins as "mods/a.jar".
        if (component == ".." || !is_safe_file_name(component)) return std::nullopt;
        joined /= component;
        named = true;
    }
    // Inputs such as "", "." or "./" would otherwise answer `base` itself.
    if (!named) return std::nullopt;
    return joined;
}

bool path_is_within(const fs::path& path, const fs::path& root) {
    if (!path.is_absolute() || !root.is_absolute()) return false;
    std::error_code ec;
    const auto resolved = fs::canonical(path, ec);
    if (ec) return false;
    const auto resolved_root = fs::canonical(root, ec);
    if (ec) return false;
    // Whole components, so that ".../data2" is not inside ".../data".
    const auto [root_end, path_end] = std::ranges::mismatch(resolved_root, resolved);
    // Within means that the root ran out first: "/a/data" against "/a/data/x" does, against "/a"
    // it still has "data" left.
    return root_end == resolved_root.end();
}

Result<void> require_absolute_path(std::string_view path) {
    if (!fs::path(path).is_absolute()) return fail(std::string(relative_path_refused_text));
    return {};
}

Result<bool> is_reparse_point(const fs::path& path) {
    struct stat info{};
    if (lstat(path.c_str(), &info) != 0) return os_error();
    return S_ISLNK(info.st_mode);
}

// A failed lookup gives a status of type none, which exists() answers with false.
bool something_at(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// The same failed lookup is not of type not_found, so here it answers true.
bool place_may_be_taken(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

}  // namespace ruvo::core
