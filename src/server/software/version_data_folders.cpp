/*
 * Walks the folders directly under the live mods and plugins folders and copies each one, depth
 * first, below the same parent in the staged server. One set of counters runs through the whole
 * walk, so the entry and byte limits cover both parents together, not each folder alone. The first
 * error ends the walk and goes back to the caller, and whatever was copied by then stays in the
 * staged folder.
 */
#include "server/software/version_data_folders.hpp"

#include <system_error>

#include "server/files/server_paths.hpp"
#include "server/worlds/file_presence.hpp"
#include "server/worlds/world_copy.hpp"

namespace ruvo::server::software {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view data_parents[] = {"mods", "plugins"};

// The size is counted before the look at the target, so a file that is already staged still uses
// up part of the byte limit. The first test catches an unsigned sum that wraps round to a small
// number, which would otherwise pass the limit check.
Result<void> copy_data_file(const fs::path& from, const fs::path& to, std::uint64_t size, CopyCounters& counters) {
    if (counters.bytes + size < counters.bytes) return fail("World size overflow.");
    counters.bytes += size;
    if (counters.bytes > world_copy_byte_limit) return fail("World copy exceeds the 8 GB import limit.");
    if (has_entry(to)) return {};
    std::error_code error;
    if (!fs::copy_file(from, to, fs::copy_options::none, error) || error) return os_error(error.value());
    return {};
}

Result<void> copy_data_tree(const fs::path& from, const fs::path& to, std::size_t depth, CopyCounters& counters) {
    // The top folders come in with depth 1, so a folder exactly at world_max_depth is still copied
    // and the next level down is refused.
    if (depth > world_max_depth) return fail("World directory is too deep.");
    std::error_code error;
    fs::create_directories(to, error);
    if (error) return os_error(error.value());
    fs::directory_iterator listing(from, error);
    if (error) return os_error(error.value());
    for (const fs::directory_iterator end; listing != end; listing.increment(error)) {
        if (error) return os_error(error.value());
        const auto& path = listing->path();
        // symlink_status looks at the entry itself; a plain status call would follow a link and
        // report the type of its target.
        const auto type = listing->symlink_status(error).type();
        if (error) return os_error(error.value());
        if (type == fs::file_type::symlink) return fail(std::string(linked_data_folder_text));
        if (type != fs::file_type::directory && type != fs::file_type::regular) continue;  // FIFOs, sockets, devices
        if (++counters.entries > world_copy_entry_limit) return fail("World import contains too many files.");
        const auto target = to / path.filename();
        if (type == fs::file_type::directory) {
            if (auto inner = copy_data_tree(path, target, depth + 1, counters); !inner) return inner;
            continue;
        }
        const auto size = listing->file_size(error);
        if (error) return os_error(error.value());
        if (auto copied = copy_data_file(path, target, size, counters); !copied) return copied;
    }
    // A failed increment turns the iterator into the end iterator, so the loop stops as if the
    // folder were finished. Only this check tells the two apart.
    if (error) return os_error(error.value());
    return {};
}

}  // namespace

Result<void> copy_extension_data_folders(const fs::path& server_dir, const fs::path& staged_dir) {
    CopyCounters counters;
    for (const auto parent : data_parents) {
        auto live = resolve_server_path(server_dir, parent);
        if (!live) return fail(std::move(live.error()));
        if (!has_metadata(*live)) continue;
        auto staged = resolve_server_path(staged_dir, parent);
        if (!staged) return fail(std::move(staged.error()));
        std::error_code error;
        fs::directory_iterator listing(*live, error);
        if (error) return os_error(error.value());
        for (const fs::directory_iterator end; listing != end; listing.increment(error)) {
            if (error) return os_error(error.value());
            const auto type = listing->symlink_status(error).type();
            if (error) return os_error(error.value());
            if (type == fs::file_type::symlink) return fail(std::string(linked_data_folder_text));
            // Files lying directly in mods or plugins are passed over; only folders are copied.
            if (type != fs::file_type::directory) continue;
            if (auto copied = copy_data_tree(listing->path(), *staged / listing->path().filename(), 1, counters); !copied)
                return copied;
        }
        if (error) return os_error(error.value());
    }
    return {};
}

}  // namespace ruvo::server::software
