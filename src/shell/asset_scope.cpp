/*
 * Keeps a list of canonical paths that pages may read and checks requests against it. The allow
 * functions all end in add, which canonicalises its path before taking the lock; resolve does the
 * same with the requested path, then looks for one entry that admits it. Entries are only
 * appended, so a duplicate changes nothing and a granted path stays granted for the object's life.
 */
#include "shell/asset_scope.hpp"

#include <algorithm>

namespace ruvo::shell {
namespace {

namespace fs = std::filesystem;

Result<fs::path> canonical_of(const fs::path& path) {
    if (!path.is_absolute()) return fail("asset scope paths must be absolute: " + path.string());
    std::error_code error;
    // The weak form accepts a path whose tail does not exist yet, so a folder can be allowed
    // before it is created.
    auto resolved = fs::weakly_canonical(path, error);
    if (error) return fail(error.message() + " (os error " + std::to_string(error.value()) + ")");
    return resolved;
}

// Component-wise, so "/data2" is not inside "/data".
bool is_below(const fs::path& path, const fs::path& folder) {
    auto [folder_end, path_at] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    // For folder "/data", "/data/a.png" leaves "a.png" over and is below; "/data" itself leaves
    // nothing and is not.
    return folder_end == folder.end() && path_at != path.end();
}

}  // namespace

Result<void> AssetScope::add(const fs::path& path, Entry::Kind kind) {
    auto resolved = canonical_of(path);
    if (!resolved) return fail(resolved.error());
    std::lock_guard lock(mutex_);
    entries_.push_back({std::move(*resolved), kind});
    return {};
}

Result<void> AssetScope::allow_directory(const fs::path& folder, bool recursive) {
    return add(folder, recursive ? Entry::Kind::folder_recursive : Entry::Kind::folder_direct);
}

Result<void> AssetScope::allow_file(const fs::path& file) { return add(file, Entry::Kind::file); }

Result<void> AssetScope::allow(const fs::path& path, bool recursive) {
    std::error_code error;
    // A missing path yields false here instead of throwing, and is then allowed as a folder.
    if (fs::is_regular_file(path, error)) return allow_file(path);
    return allow_directory(path, recursive);
}

std::optional<fs::path> AssetScope::resolve(const fs::path& requested) const {
    if (!requested.is_absolute()) return std::nullopt;
    std::error_code error;
    const auto real = fs::canonical(requested, error);
    if (error || !fs::is_regular_file(real, error)) return std::nullopt;
    std::lock_guard lock(mutex_);
    const auto admits = [&](const Entry& entry) {
        switch (entry.kind) {
            case Entry::Kind::file: return real == entry.path;
            case Entry::Kind::folder_direct: return real.parent_path() == entry.path;
            case Entry::Kind::folder_recursive: return is_below(real, entry.path);
        }
        return false;
    };
    if (std::ranges::any_of(entries_, admits)) return real;
    return std::nullopt;
}

}  // namespace ruvo::shell
