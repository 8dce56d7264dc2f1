#include "core/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <limits>

#include <fmt/format.h>

#include "core/dead_temporaries.hpp"
#include "core/names.hpp"
#include "core/text/utf8.hpp"
#include "platform/unique_fd.hpp"

namespace ruvo::core {

namespace fs = std::filesystem;

namespace {

// Process-wide, so that two writes of one process never share a temporary file.
std::atomic<std::uint64_t> temp_counter{0};

// "dir/name/" names the same file as "dir/name".
fs::path without_trailing_separator(fs::path path) {
    while (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return path;
}

Result<void> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return os_error();
        if (written == 0) return fail("failed to write whole buffer");  // no progress would loop for ever
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

Result<void> sync(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return os_error();
    }
    return {};
}

// A leftover temporary file of an earlier process keeps its old permissions under O_CREAT;
// take away whatever `mode` does not grant.
Result<void> restrict_mode(int fd, mode_t mode) {
    struct stat info{};
    if (::fstat(fd, &info) != 0) return os_error();
    const mode_t current = info.st_mode & 07777;
    if ((current & ~mode) != 0 && ::fchmod(fd, current & mode) != 0) return os_error();
    return {};
}

// O_NOFOLLOW: a link planted at a predictable name is not written through (O_EXCL implies it).
int open_temp_file(const fs::path& temp, mode_t mode, TempFileOpen open) {
    const int how = open == TempFileOpen::exclusive ? O_EXCL : O_TRUNC | O_NOFOLLOW;
    return ::open(temp.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | how, mode);
}

Result<void> fill_temp_file(platform::UniqueFd fd, std::string_view bytes, mode_t mode) {
    if (auto ok = restrict_mode(fd.get(), mode); !ok) return ok;
    if (auto ok = write_all(fd.get(), bytes); !ok) return ok;
    if (auto ok = sync(fd.get()); !ok) return ok;
    if (fd.close() != 0 && errno != EINTR) return os_error();
    return {};
}

// Makes the rename itself durable. A failure here is not reported: the new content is already
// in place, and some file systems cannot flush a folder at all.
void sync_folder(const fs::path& folder) {
    platform::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) (void)sync(fd.get());
}

Result<void> make_parent(const fs::path& target) {
    const fs::path parent = target.parent_path();
    if (parent.empty()) return {};
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return fail(os_error_text(ec.value()));
    return {};
}

Result<void> write_through(const fs::path& target, const fs::path& temp, std::string_view bytes, mode_t mode,
                           TempFileOpen open) {
    platform::UniqueFd fd(open_temp_file(temp, mode, open));
    if (!fd) {
        const int error = errno;
        // An exclusive create that found the name taken must not remove another writer's file.
        if (open == TempFileOpen::reuse_leftover) ::unlink(temp.c_str());
        return os_error(error);
    }
    auto written = fill_temp_file(std::move(fd), bytes, mode);
    if (written && std::rename(temp.c_str(), target.c_str()) != 0) written = os_error();
    if (!written) {
        ::unlink(temp.c_str());
        return written;
    }
    const fs::path parent = target.parent_path();
    sync_folder(parent.empty() ? fs::path(".") : parent);
    return {};
}

// The temporaries of `target` whose writers were killed before their rename. Every temporary
// name starts with the one cut for the widest tail, so that cut is the folder scan's prefix;
// a name counts only when it is exactly what its own pid and counter give.
void remove_dead_atomic_temporaries(const fs::path& target) {
    const std::string target_name = target.filename().native();
    const std::string widest = atomic_temp_name(target_name, std::numeric_limits<std::uint64_t>::max(),
                                                std::numeric_limits<std::uint64_t>::max());
    const std::string prefix = widest.substr(0, widest.rfind(".tmp-"));
    remove_dead_temporaries(target.parent_path(), prefix, [&](std::string_view name) -> std::optional<TemporaryName> {
        const auto tail_at = name.rfind(".tmp-");
        if (tail_at == std::string_view::npos) return std::nullopt;
        const auto tail = parse_counted_tail(name.substr(tail_at + 5));
        if (!tail) return std::nullopt;
        const auto pid = static_cast<std::uint64_t>(tail->pid);
        if (atomic_temp_name(target_name, pid, tail->counter) != name) return std::nullopt;
        return TemporaryName{.writer = tail->pid};
    });
}

}  // namespace

std::string atomic_temp_name(std::string_view target_name, std::uint64_t pid, std::uint64_t counter) {
    const bool usable = !target_name.empty() && target_name != "." && target_name != ".." &&
                        is_valid_utf8(target_name);
    const std::string_view name = usable ? target_name : "file";
    const std::string tail = fmt::format(".tmp-{}-{}", pid, counter);
    const std::size_t room = max_file_name_bytes - 1 - tail.size();
    return fmt::format(".{}{}", truncate_utf8_bytes(name, room), tail);
}

Result<void> write_file_atomic(const fs::path& target_path, std::string_view bytes, mode_t mode) {
    const fs::path target = without_trailing_separator(target_path);
    if (!target.has_relative_path()) return fail("File has no parent folder.");
    if (auto made = make_parent(target); !made) return made;
    remove_dead_atomic_temporaries(target);
    const auto counter = temp_counter.fetch_add(1);
    const auto name = atomic_temp_name(target.filename().native(), static_cast<std::uint64_t>(::getpid()), counter);
    return write_through(target, target.parent_path() / name, bytes, mode, TempFileOpen::reuse_leftover);
}

Result<void> write_file_through(const fs::path& target_path, std::string_view temp_name, std::string_view bytes,
                                mode_t mode, TempFileOpen open) {
    const fs::path target = without_trailing_separator(target_path);
    if (!target.has_relative_path()) return fail("File has no parent folder.");
    if (auto made = make_parent(target); !made) return made;
    // The name is shared with the file's other writers and carries no writer, so a killed
    // write's leftover is not swept: the next write through it truncates and replaces it.
    return write_through(target, target.parent_path() / fs::path(std::string(temp_name)), bytes, mode, open);
}

}  // namespace ruvo::core
