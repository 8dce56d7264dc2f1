/*
 * Unpacks a backup ZIP into a stage folder and accepts it only if it matches the manifest entry by
 * entry. Each entry is checked for path, duplicates, kind and size before its bytes are streamed
 * to a new file, and for length and SHA-256 afterwards. The first mismatch ends the work and
 * leaves the files written so far, so the caller has to discard the stage.
 */
#include "server/worlds/restore_unpack.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <system_error>

#include "core/digest.hpp"
#include "core/text/utf8.hpp"
#include "core/zip/archive.hpp"
#include "platform/unique_fd.hpp"
#include "server/worlds/backup_archive.hpp"
#include "server/worlds/backup_files.hpp"
#include "server/worlds/backup_paths.hpp"

namespace ruvo::server {

namespace fs = std::filesystem;

namespace {

// The file type bits of a symbolic link in a Unix mode: 0xA1FF & 0xF000 gives 0xA000.
constexpr std::uint32_t zip_symlink_type = 0xA000;

// `write` may take only part of the data, so the rest is offered again until nothing is left; a
// call interrupted by a signal is simply repeated.
Result<void> write_restored_chunk(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return os_error();
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

bool usable_member(const core::zip::Entry& member, const Entry& entry) {
    const bool folder = member.name.ends_with('/') || member.name.ends_with('\\');
    // A member without a Unix mode cannot be recognised as a link here and is treated as a plain
    // file.
    const bool link = member.unix_mode && (*member.unix_mode & 0xF000) == zip_symlink_type;
    return !folder && !link && member.size == entry.bytes;
}

// The running total of the manifest's sizes, refused past 8 GiB before any of it is written.
Result<void> add_to_total(std::uint64_t& total, std::uint64_t bytes) {
    // The overflow test comes first, since a wrapped sum could look small enough to pass the
    // limit. A total of exactly the limit is accepted.
    if (__builtin_add_overflow(total, bytes, &total)) return fail("Backup size overflow.");
    if (total > max_backup_bytes) return fail("Backup exceeds 8 GB.");
    return {};
}

Result<void> copy_member(core::zip::EntryReader& reader, const Entry& entry, const fs::path& destination,
                         std::span<char> buffer) {
    std::error_code ec;
    fs::create_directories(destination.parent_path(), ec);
    if (ec) return fail(os_error_text(ec.value()));
    // O_EXCL refuses a path that already exists, so no entry can overwrite another, and O_NOFOLLOW
    // refuses a link as the last path component.
    platform::UniqueFd fd(::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd) return os_error();
    auto digest = core::Digest::create("sha256");
    std::uint64_t count = 0;
    while (true) {
        auto got = reader.read(buffer);
        if (!got) return fail(std::move(got.error()));
        if (*got == 0) break;
        count += *got;
        // Tested before the write, so a member that expands beyond its declared size never puts
        // more than `entry.bytes` on disk.
        if (count > entry.bytes) return fail("Backup size mismatch.");
        const std::string_view chunk(buffer.data(), *got);
        if (auto ok = write_restored_chunk(fd.get(), chunk); !ok) return ok;
        digest->update(chunk);
    }
    if (::fsync(fd.get()) != 0) return os_error();
    if (count != entry.bytes || digest->finish_hex() != entry.hash) return fail(std::string(checksum_mismatch_restore_text));
    // Closed by hand because an error from `close` would be lost in the destructor.
    if (fd.close() != 0) return os_error();
    return {};
}

}  // namespace

Result<void> unpack_backup(const fs::path& archive_path, const std::vector<Entry>& entries, const fs::path& stage) {
    {
        // The file system's own words when the archive cannot even be opened.
        platform::UniqueFd probe(::open(archive_path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!probe) return os_error();
    }
    auto archive = core::zip::Archive::open(archive_path);
    if (!archive) return fail("Backup ZIP is invalid.");
    // Equal counts, together with the duplicate check and the lookup of each entry below, leave no
    // room for a member the manifest does not list.
    if (archive->entries().size() != entries.size()) return fail("Backup inventory mismatch.");
    std::set<std::string> seen;
    std::uint64_t total = 0;
    std::vector<char> buffer(backup_chunk_bytes);
    for (const auto& entry : entries) {
        auto destination = backup_path(stage, entry.path);
        if (!destination) return fail(std::move(destination.error()));
        // Compared in lower case because such names collide on a file system that ignores case:
        // `World/a.dat` and `world/A.dat` both become `world/a.dat`, and the second is refused.
        if (!seen.insert(core::to_lower_ascii(entry.path)).second) return fail("Duplicate backup path.");
        const auto* member = archive->find(entry.path);
        if (member == nullptr) return fail("Missing backup file.");
        auto reader = archive->open_entry(*member);
        if (!reader) return fail("Missing backup file.");
        if (!usable_member(*member, entry)) return fail("Invalid backup file.");
        if (auto ok = add_to_total(total, entry.bytes); !ok) return ok;
        if (!destination->has_parent_path()) return fail(std::string(invalid_backup_path_text));
        if (auto ok = copy_member(*reader, entry, *destination, buffer); !ok) return ok;
    }
    return {};
}

}  // namespace ruvo::server
