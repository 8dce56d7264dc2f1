/*
 * Writes archive entries under one destination folder in two phases: folders, files and hard links
 * go to disk as they arrive, while symbolic links are only queued until finish(). So no file is
 * written through a link of the same archive. The set of written files connects add_file with
 * add_hardlink, which accepts only targets found in it. A name that cannot be joined safely is
 * skipped as a success, whereas a failing system call ends the method with an error.
 */
#include "versions/java/runtime_tree.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/paths.hpp"

namespace fs = std::filesystem;

namespace ruvo::versions {

namespace runtime_tree_detail {

// 07777 without 06000 leaves 01777, so a mode of 04755 is stored as 0755, while the sticky bit
// passes.
constexpr unsigned kept_mode_bits = 07777 & ~static_cast<unsigned>(S_ISUID | S_ISGID);

std::string error_text(const std::error_code& error) { return os_error_text(error.value()); }

// Removes what stands at `path` unless it is a real folder; true when the place is free.
Result<bool> clear_non_folder(const fs::path& path) {
    std::error_code error;
    // The status is that of the link itself, so a link to a folder is removed as a non-folder and
    // its target stays untouched.
    const auto status = fs::symlink_status(path, error);
    if (!fs::exists(status)) return true;
    if (fs::is_directory(status)) return false;
    if (!fs::remove(path, error) && error) return fail(error_text(error));
    return true;
}

Result<void> write_file_at(const fs::path& out, unsigned mode, const StreamRead& content,
                           const launch::LaunchStop& stop) {
    // A new inode every time: never written through whatever stood there before.
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return os_error();
    auto copied = copy_stream_cancellable(content, fd, stop);
    // The mode given to open is narrowed by the umask; fchmod sets the exact bits, once the
    // content is complete.
    if (copied && ::fchmod(fd, mode & kept_mode_bits) != 0) copied = os_error();
    // The descriptor is closed on every path, but its error is reported only if nothing failed
    // earlier. EINTR is not counted as a failure, because Linux has released the descriptor by
    // then.
    if (::close(fd) != 0 && copied && errno != EINTR) copied = os_error();
    return copied;
}

// Makes the missing folders of `parent` once the part that exists (which may pass through a
// link made just before) is known to lie inside `root`; the new folders are real ones below it.
bool make_parent_inside(const fs::path& parent, const fs::path& root) {
    // Climbs to the nearest existing ancestor: for root/a/b with only root present, it stops at
    // root. A dangling link counts as existing, so it is judged below instead of being passed
    // over.
    fs::path existing = parent;
    std::error_code error;
    while (!existing.empty() && !fs::exists(fs::symlink_status(existing, error))) existing = existing.parent_path();
    if (existing.empty() || !core::path_is_within(existing, root)) return false;
    fs::create_directories(parent, error);
    return !error && core::path_is_within(parent, root);
}

}  // namespace runtime_tree_detail

// "jdk/bin/java" gives "bin/java"; both "jdk" and "jdk/" give an empty name.
std::string_view strip_archive_top_folder(std::string_view name) {
    const auto slash = name.find('/');
    if (slash == std::string_view::npos) return {};
    return name.substr(slash + 1);
}

RuntimeTreeWriter::RuntimeTreeWriter(fs::path dest, launch::LaunchStop stop)
    : dest_(std::move(dest)), stop_(std::move(stop)) {
    std::error_code error;
    root_ = fs::canonical(dest_, error);
    if (error) root_ = dest_;
}

Result<fs::path> RuntimeTreeWriter::prepare_place(const fs::path& out) const {
    std::error_code error;
    fs::create_directories(out.parent_path(), error);
    if (error) return fail(runtime_tree_detail::error_text(error));
    // Only the parent is judged here; whatever stands at the last component is left to
    // clear_non_folder.
    if (!core::path_is_within(out.parent_path(), root_)) return fail("Archive entry leads outside the runtime folder.");
    return out;
}

Result<void> RuntimeTreeWriter::add_directory(std::string_view name) {
    const auto out = core::join_safe_relative_path(dest_, name);
    if (!out) return {};
    std::error_code error;
    fs::create_directories(*out, error);
    if (error) return fail(runtime_tree_detail::error_text(error));
    return {};
}

Result<void> RuntimeTreeWriter::add_file(std::string_view name, unsigned mode, const StreamRead& content) {
    const auto out = core::join_safe_relative_path(dest_, name);
    if (!out) return {};
    if (auto place = prepare_place(*out); !place) return fail(place.error());
    auto free = runtime_tree_detail::clear_non_folder(*out);
    if (!free) return fail(free.error());
    // A real folder in the file's place is an error here, while add_hardlink and finish skip their
    // entry in that case.
    if (!*free) return fail(runtime_tree_detail::error_text(std::make_error_code(std::errc::is_a_directory)));
    if (auto written = runtime_tree_detail::write_file_at(*out, mode, content, stop_); !written) return written;
    // Recorded only after a complete write, so a hard link can never name a file that failed.
    written_files_.insert(*out);
    return {};
}

Result<void> RuntimeTreeWriter::add_symlink(std::string_view name, std::string target) {
    const auto out = core::join_safe_relative_path(dest_, name);
    // A link to an absolute place never lies inside, wherever the folder moves.
    if (!out || target.empty() || target.starts_with('/')) return {};
    // The target text is queued as it came; finish judges where it leads once the link exists.
    pending_links_.emplace_back(*out, std::move(target));
    return {};
}

Result<void> RuntimeTreeWriter::add_hardlink(std::string_view name, std::string_view target_name) {
    const auto out = core::join_safe_relative_path(dest_, name);
    const auto target = core::join_safe_relative_path(dest_, target_name);
    // The target must come earlier in the archive. A link to itself must stop here, or
    // clear_non_folder would delete the very file to be linked.
    if (!out || !target || !written_files_.contains(*target) || *out == *target) return {};
    if (auto place = prepare_place(*out); !place) return fail(place.error());
    auto free = runtime_tree_detail::clear_non_folder(*out);
    if (!free) return fail(free.error());
    if (!*free) return {};
    std::error_code error;
    fs::create_hard_link(*target, *out, error);
    if (error) return fail(runtime_tree_detail::error_text(error));
    // Lets a later hard link name this one as its target.
    written_files_.insert(*out);
    return {};
}

Result<void> RuntimeTreeWriter::finish() {
    std::vector<fs::path> made;
    for (const auto& [out, target] : pending_links_) {
        if (auto live = launch::check_launch_cancelled(stop_); !live) return live;
        // An earlier link of this loop may now be part of the parent path, so the place is checked
        // again for each link.
        if (!runtime_tree_detail::make_parent_inside(out.parent_path(), root_)) continue;
        auto free = runtime_tree_detail::clear_non_folder(out);
        if (!free) return fail(free.error());
        if (!*free) continue;
        std::error_code error;
        fs::create_symlink(target, out, error);
        if (error) return fail(runtime_tree_detail::error_text(error));
        made.push_back(out);
    }
    pending_links_.clear();
    // Removing one link can leave another pointing at nothing: repeat until all resolve inside.
    for (bool removed = true; removed;) {
        // Every further pass needs a removal, which shortens the list, so the loop ends.
        removed = false;
        for (auto it = made.begin(); it != made.end();) {
            if (core::path_is_within(*it, root_)) {
                ++it;
                continue;
            }
            std::error_code error;
            fs::remove(*it, error);
            if (error) return fail(runtime_tree_detail::error_text(error));
            it = made.erase(it);
            removed = true;
        }
    }
    return {};
}

}  // namespace ruvo::versions
