/*
 * Walks from a root descriptor to a nested folder one name at a time, making the folders that are
 * missing, and creates files relative to the descriptor it reaches. A tree is opened once;
 * folder() then hands out a descriptor that create_file() takes. That descriptor belongs to the
 * tree and lasts only until folder() succeeds for a different path, so files are created before
 * moving on.
 */
#include "core/zip/detail/folder_tree.hpp"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

#include <fmt/format.h>

namespace ruvo::core::zip::detail {
namespace {

// O_NOFOLLOW together with O_DIRECTORY makes a symbolic link fail with ELOOP or ENOTDIR, which is
// why both are tested below.
constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

Result<platform::UniqueFd> open_or_make(int parent, const std::string& name, unsigned mode) {
    platform::UniqueFd folder(::openat(parent, name.c_str(), folder_flags));
    if (folder) return folder;
    if (errno == ELOOP || errno == ENOTDIR) return fail(fmt::format("{} is not a folder", name));
    if (errno != ENOENT) return os_error();
    // EEXIST is accepted because another process may have made the name since the first openat;
    // the second openat still checks that it is a real folder.
    if (::mkdirat(parent, name.c_str(), mode) != 0 && errno != EEXIST) return os_error();
    folder = platform::UniqueFd(::openat(parent, name.c_str(), folder_flags));
    if (!folder) return errno == ELOOP || errno == ENOTDIR ? fail(fmt::format("{} is not a folder", name)) : os_error();
    return folder;
}

}  // namespace

Result<FolderTree> FolderTree::open(const std::filesystem::path& root) {
    std::error_code error;
    std::filesystem::create_directories(root, error);
    if (error) return fail(fmt::format("{}: {}", root.string(), error.message()));
    platform::UniqueFd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return os_error();
    return FolderTree(std::move(fd));
}

Result<int> FolderTree::folder(std::span<const std::string> parts, unsigned mode) {
    if (parts.empty()) return root_.get();
    if (cached_ && std::ranges::equal(parts, cached_parts_)) return cached_.get();
    platform::UniqueFd current;
    for (const auto& part : parts) {
        auto next = open_or_make(current ? current.get() : root_.get(), part, mode);
        if (!next) return fail(next.error());
        current = std::move(*next);
    }
    // The cache changes only after the whole walk has worked, so a failure part way leaves the
    // earlier folder usable.
    cached_parts_.assign(parts.begin(), parts.end());
    cached_ = std::move(current);
    return cached_.get();
}

Result<platform::UniqueFd> FolderTree::create_file(int folder, const std::string& name, unsigned mode, bool replace) {
    // O_EXCL refuses any existing name, links included, so the descriptor returned is for a newly
    // made file.
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    platform::UniqueFd file(::openat(folder, name.c_str(), flags, mode));
    if (!file && errno == EEXIST && replace) {
        // unlinkat removes a link itself, never what it points to; a folder stays and fails.
        if (::unlinkat(folder, name.c_str(), 0) != 0) return os_error();
        file = platform::UniqueFd(::openat(folder, name.c_str(), flags, mode));
    }
    if (!file) return os_error();
    return file;
}

}  // namespace ruvo::core::zip::detail
