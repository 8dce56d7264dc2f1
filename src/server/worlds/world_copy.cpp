/*
 * Walks a world folder and copies the known parts of it, within limits on depth, entry count and
 * bytes. The walk refuses links, filters by top-level name and hands each entry to a visitor; the
 * copy is one such visitor, with its running totals in counters the caller owns. Two further
 * checks stand beside it: one takes the lock of session.lock to tell whether a world is in use,
 * the other refuses engine changes that need a manual migration.
 */
#include "server/worlds/world_copy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <system_error>
#include <vector>

#include "core/names.hpp"
#include "core/paths.hpp"
#include "core/text/split.hpp"

namespace ruvo::server {

namespace {

// The list of what belongs to a world, matched exactly and by case. Other top-level items,
// session.lock among them, are left out of a walk, so a new kind of world folder must be added
// here to be copied.
constexpr std::array<std::string_view, 15> world_entry_names = {
    "level.dat", "level.dat_old", "region", "entities", "poi", "DIM-1", "DIM1", "dimensions",
    "data", "datapacks", "playerdata", "stats", "advancements", "icon.png", "ruvo-rules.json"};

// Streams at most `size` + 1 bytes, so a file that grew is noticed without copying all of it.
Result<std::uint64_t> copy_world_file_bytes(int from, int to, std::uint64_t size) {
    std::uint64_t copied = 0;
    // For a recorded size of 100 this asks for 101 bytes. An unchanged file ends at 100, a grown
    // one yields 101 and a shrunk one fewer, so the caller sees a change as a count other than
    // 100.
    const std::uint64_t wanted = size + 1;
    bool use_range = true;
    std::vector<char> buffer;
    while (copied < wanted) {
        const std::size_t chunk = std::size_t(std::min<std::uint64_t>(wanted - copied, 1 << 24));
        ssize_t done = -1;
        if (use_range) {
            done = ::copy_file_range(from, nullptr, to, nullptr, chunk, 0);
            // These errors mean that the kernel or the file systems cannot do the direct copy.
            // With null offsets, copy_file_range moves the positions of both descriptors, so the
            // read and write branch carries on where it stopped and `copied` stays right.
            if (done < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                use_range = false;
                continue;
            }
        } else {
            if (buffer.empty()) buffer.resize(1 << 20);
            done = ::read(from, buffer.data(), std::min(chunk, buffer.size()));
            // write() may take only part of the buffer, so it repeats until the whole block is
            // out. `done > 0` keeps a read error or end of file from entering the loop.
            for (ssize_t written = 0; done > 0 && written < done;) {
                const ssize_t step = ::write(to, buffer.data() + written, std::size_t(done - written));
                if (step < 0 && errno == EINTR) continue;
                if (step < 0) return os_error();
                written += step;
            }
        }
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) return os_error();
        if (done == 0) break;
        copied += std::uint64_t(done);
    }
    return copied;
}

Result<void> copy_world_file(const std::filesystem::path& source, const std::filesystem::path& target,
                           std::uint64_t size) {
    // O_NOFOLLOW refuses a file replaced by a link after the walk looked at it.
    platform::UniqueFd from(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!from) return os_error();
    // O_EXCL makes the copy fail if the target exists, so nothing is overwritten.
    platform::UniqueFd to(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!to) return os_error();
    auto copied = copy_world_file_bytes(from.get(), to.get(), size);
    if (!copied) return fail(std::move(copied.error()));
    if (*copied != size) return fail("Source world changed during copying. Close it and retry.");
    // Some file systems report a failed write only at close, so its result counts too.
    if (to.close() != 0) return os_error();
    return {};
}

bool is_plain_file_or_folder(std::filesystem::file_type type) {
    return type == std::filesystem::file_type::regular || type == std::filesystem::file_type::directory;
}

}  // namespace

bool is_world_entry_name(std::string_view name) {
    for (const auto known : world_entry_names)
        if (known == name) return true;
    return false;
}

// Works on the path text alone, without the disk: "/w/region/r.0.0.mca" under "/w" gives
// "region/r.0.0.mca". An empty result means the two paths cannot be related, and a leading ".."
// that the entry lies outside the root.
Result<std::string> relative_world_text(const std::filesystem::path& entry, const std::filesystem::path& root) {
    const auto relative = entry.lexically_relative(root);
    if (relative.empty() || *relative.begin() == "..") return fail("Path is not below its root folder.");
    std::string text = relative.generic_string();
    for (char& c : text)
        if (c == '\\') c = '/';
    return text;
}

// A folder is visited before its contents, and the first error from the visitor or the walk ends
// it all. `root` stays the same through the recursion, so relative paths, the name filter and the
// depth count are measured from the world folder.
Result<void> walk_world_content(const std::filesystem::path& folder, const std::filesystem::path& root,
                                std::string_view link_text,
                                const std::function<Result<void>(const WorldContentEntry&)>& visit) {
    std::error_code error;
    std::filesystem::directory_iterator listing(folder, error);
    if (error) return os_error(error.value());
    for (const std::filesystem::directory_iterator end; listing != end; listing.increment(error)) {
        if (error) return os_error(error.value());
        const auto& path = listing->path();
        auto linked = core::is_reparse_point(path);
        if (!linked) return fail(std::move(linked.error()));
        // Tested before the name filter, so a link fails the walk even under a name that would be
        // skipped. Folders that are skipped are not searched for links.
        if (*linked) return fail(std::string(link_text));
        auto relative = relative_world_text(path, root);
        if (!relative) return fail(std::move(relative.error()));
        const auto components = core::split_text(*relative, '/');
        // The first component is the top-level name at any depth, so what lies below a known
        // folder passes.
        if (!is_world_entry_name(components.front())) continue;
        if (components.size() > world_max_depth) return fail("World directory is too deep.");
        const auto type = listing->symlink_status(error).type();
        if (error) return os_error(error.value());
        if (auto visited = visit({*listing, *relative, type}); !visited) return visited;
        if (type != std::filesystem::file_type::directory) continue;
        if (auto inner = walk_world_content(path, root, link_text, visit); !inner) return inner;
    }
    return {};
}

Result<void> copy_world_dir(const std::filesystem::path& source, const std::filesystem::path& destination,
                            const std::filesystem::path& root, CopyCounters& counters) {
    return walk_world_content(source, root, "World imports cannot contain links or junctions.",
                              [&](const WorldContentEntry& found) -> Result<void> {
        if (auto valid = core::validate_server_path_names(found.relative); !valid) return valid;
        // Sockets, pipes and devices are passed over without counting towards the limit.
        if (!is_plain_file_or_folder(found.type)) return {};
        if (++counters.entries > world_copy_entry_limit) return fail("World import contains too many files.");

        std::error_code error;
        const auto target = destination / found.relative;
        if (found.type == std::filesystem::file_type::directory) {
            std::filesystem::create_directories(target, error);
            if (error) return os_error(error.value());
            return {};
        }
        const auto size = found.entry.file_size(error);
        if (error) return os_error(error.value());
        // An unsigned sum that wrapped is smaller than before. Without this test a wrapped total
        // could slip under the byte limit.
        if (counters.bytes + size < counters.bytes) return fail("World size overflow.");
        // The size is charged before the copy, so a file that would break the limit is not even
        // started.
        counters.bytes += size;
        if (counters.bytes > world_copy_byte_limit) return fail("World copy exceeds the 8 GB import limit.");
        // When the walk starts at a subfolder of the root, that folder itself is not visited, so
        // its counterpart may not exist yet.
        std::filesystem::create_directories(target.parent_path(), error);
        if (error) return os_error(error.value());
        return copy_world_file(found.entry.path(), target, size);
    });
}

// Three outcomes: an empty optional when there is no session.lock, a descriptor holding the lock
// when the world is free, and an error when it is in use. The lock lasts as long as the
// descriptor, so a caller that needs the world to stay free must keep it.
Result<std::optional<platform::UniqueFd>> world_in_use_check(const std::filesystem::path& world_dir) {
    const auto lock_file = world_dir / "session.lock";
    std::error_code error;
    const auto status = std::filesystem::symlink_status(lock_file, error);
    if (error || status.type() == std::filesystem::file_type::not_found) return std::optional<platform::UniqueFd>{};
    // Opened for writing because a write lock requires it, although nothing is written.
    platform::UniqueFd fd(::open(lock_file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) return fail(std::string(world_in_use_text));
    // Zeroed fields matter: start 0 with length 0 covers the whole file, and open file description
    // locks require l_pid to be 0.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // The call does not wait; a lock held elsewhere fails at once. This kind of lock belongs to
    // the open file and not the process, so closing another descriptor of session.lock does not
    // drop it.
    if (::fcntl(fd.get(), F_OFD_SETLK, &lock) != 0) return fail(std::string(world_in_use_text));
    return std::optional<platform::UniqueFd>(std::move(fd));
}

// The same engine passes in either layout, spigot to spigot included. Paper to spigot is refused
// in both layouts, while spigot to paper is refused only in the new one.
Result<void> world_layout_error(std::string_view source_engine, std::string_view target_engine, bool new_layout) {
    if (source_engine == target_engine) return {};
    const bool refused = (new_layout && (source_engine == "spigot" || target_engine == "spigot")) ||
                         (source_engine == "paper" && target_engine == "spigot");
    if (refused) return fail(std::string(manual_migration_text));
    return {};
}

}  // namespace ruvo::server
