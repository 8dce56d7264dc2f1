/*
 * Writes a backup of the server folder as a zip archive followed by a JSON manifest. create_backup
 * claims the server files and hands over to backup_server, which lists the files with their sizes
 * and builds the file names from one new id. write_backup_archive then streams the files into a
 * partial archive, syncs it, renames it and writes the manifest last, so a manifest is written
 * only for a published archive. Sizes from the listing are compared with what is read, and a
 * difference fails the whole backup.
 */
#include "server/worlds/backup_archive.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "core/crash_hook.hpp"
#include "core/digest.hpp"
#include "core/text/utf8.hpp"
#include "core/zip/writer.hpp"
#include "platform/unique_fd.hpp"
#include "server/config/server_config.hpp"
#include "server/files/server_paths.hpp"
#include "server/state/operation_guard.hpp"
#include "server/worlds/backup_paths.hpp"
#include "server/worlds/dead_operation_folders.hpp"
#include "server/worlds/durable_files.hpp"

namespace ruvo::server {

namespace fs = std::filesystem;

namespace {

// Retries when a signal interrupts the read. A result of 0 means end of file only because the
// caller's buffer is not empty.
Result<std::size_t> read_backup_chunk(int fd, std::span<char> buffer) {
    while (true) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return os_error();
    }
}

// Each file is read once; every chunk goes to the digest and to the archive.
Result<Entry> archive_one(core::zip::Writer& writer, const fs::path& server_dir, const BackupFile& file,
                          std::span<char> buffer) {
    const core::zip::EntryOptions options{
        .modified = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()),
        .size_hint = file.bytes,
        .zip64 = false,
    };
    if (auto ok = writer.start_entry(file.path, options); !ok) return fail(std::move(ok.error()));
    auto source = backup_path(server_dir, file.path);
    if (!source) return fail(std::move(source.error()));
    // O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link, so a link
    // put there after the listing is not followed to some other file.
    platform::UniqueFd fd(::open(source->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return os_error();
    auto digest = core::Digest::create("sha256");
    std::uint64_t count = 0;
    while (true) {
        auto got = read_backup_chunk(fd.get(), buffer);
        if (!got) return fail(std::move(got.error()));
        if (*got == 0) break;
        count += *got;
        // Checked before the write, so a chunk that goes past the listed size never reaches the
        // archive. For a file listed at 100 bytes, a read of 120 fails here, while a file cut to
        // 80 leaves the loop normally and fails the check below it.
        if (count > file.bytes) return fail(std::string(files_changed_text));
        const std::string_view chunk(buffer.data(), *got);
        digest->update(chunk);
        if (auto ok = writer.write(chunk); !ok) return fail(std::move(ok.error()));
    }
    if (count != file.bytes) return fail(std::string(files_changed_text));
    if (auto ok = writer.finish_entry(); !ok) return fail(std::move(ok.error()));
    return Entry{.path = file.path, .bytes = file.bytes, .hash = digest->finish_hex()};
}

void remove_failed_backup_file(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

}  // namespace

std::string rfc3339_utc(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto nanos = floor<nanoseconds>(time);
    // floor rounds toward the past, so the fraction is never negative, even before 1970: half a
    // second before the epoch becomes 23:59:59 plus 500000000 ns.
    const auto seconds = floor<std::chrono::seconds>(nanos);
    const auto fraction = (nanos - seconds).count();
    // fmt formats a time_point in local time; the broken-down UTC time is formatted as it is.
    std::string text = fmt::format("{:%Y-%m-%dT%H:%M:%S}", fmt::gmtime(system_clock::to_time_t(seconds)));
    // 250000000 ns gives .250, 250001000 gives .250001 and 1 gives .000000001; the padding keeps
    // the leading zeros that carry the value.
    if (fraction % 1000000 == 0 && fraction != 0) text += fmt::format(".{:03}", fraction / 1000000);
    else if (fraction % 1000 == 0 && fraction != 0) text += fmt::format(".{:06}", fraction / 1000);
    else if (fraction != 0) text += fmt::format(".{:09}", fraction);
    return text + "+00:00";
}

Result<Backup> write_backup_archive(const std::vector<BackupFile>& files, const fs::path& server_dir,
                                    const ArchiveTarget& target, const Backup& backup) {
    auto writer = core::zip::Writer::create(target.partial, core::zip::CreateMode::new_only);
    if (!writer) return fail(std::move(writer.error()));
    std::vector<Entry> entries;
    entries.reserve(files.size());
    std::vector<char> buffer(backup_chunk_bytes);
    for (const auto& file : files) {
        auto entry = archive_one(*writer, server_dir, file, buffer);
        if (!entry) return fail(std::move(entry.error()));
        entries.push_back(std::move(*entry));
        core::crash_point(backup_steps::journal, backup_steps::entry_archived);
    }
    if (auto ok = writer->finish(); !ok) return fail(std::move(ok.error()));
    // The data must be on disk before the rename, or a power loss could leave the final name on an
    // incomplete archive. Both names lie in the backups folder, so the rename swaps the name in
    // one step.
    if (auto ok = sync_file(target.partial); !ok) return fail(std::move(ok.error()));
    if (std::rename(target.partial.c_str(), target.archive.c_str()) != 0) return os_error();
    sync_folder(target.backups);
    const Manifest manifest{.version = 1, .server_id = target.server_id, .backup = backup, .entries = std::move(entries)};
    if (auto ok = write_backup_manifest(target.backups / (backup.id + ".json"), manifest); !ok) return fail(std::move(ok.error()));
    return backup;
}

Result<Backup> backup_server(const fs::path& server_dir, std::string_view label) {
    auto config = load_server_config(server_dir);
    if (!config) return fail(std::move(config.error()));
    auto backups = backups_dir(server_dir);
    if (!backups) return fail(std::move(backups.error()));
    std::error_code ec;
    fs::create_directories(*backups, ec);
    if (ec) return fail(os_error_text(ec.value()));
    // The sizes collected here are the ones archive_one later holds each file to, and their total
    // goes into the backup record.
    std::vector<BackupFile> files;
    if (auto ok = collect_backup_files(server_dir, server_dir, files); !ok) return fail(std::move(ok.error()));
    auto total = sort_and_total(files);
    if (!total) return fail(std::move(total.error()));
    const std::string id = new_backup_id();
    auto partial = resolve_server_path(*backups, id + ".partial");
    if (!partial) return fail(std::move(partial.error()));
    auto archive = resolve_server_path(*backups, id + ".zip");
    if (!archive) return fail(std::move(archive.error()));
    const Backup backup{
        .id = id,
        .created = rfc3339_utc(std::chrono::system_clock::now()),
        .version = config->version,
        .engine = config->engine,
        .bytes = *total,
        .files = files.size(),
        .label = std::string(core::truncate_scalar_values(label, max_label_chars)),
    };
    const ArchiveTarget target{.partial = *partial, .archive = *archive, .backups = *backups, .server_id = config->id};
    auto written = write_backup_archive(files, server_dir, target, backup);
    if (!written) {
        // Which file exists depends on where the write failed: the partial one before the rename,
        // the archive if the manifest could not be written. Removal errors are ignored so that the
        // caller gets the original failure.
        remove_failed_backup_file(*partial);
        remove_failed_backup_file(*archive);
    }
    return written;
}

Result<Backup> create_backup(LocalServerState& state, const fs::path& server_dir, std::string_view label) {
    // The named result keeps the guard alive until the return, so `busy` covers both the folder
    // clean-up and the whole backup. A refused claim returns before anything on disk is touched.
    auto claim = ensure_server_stopped(state);
    if (!claim) return fail(std::move(claim.error()));
    remove_dead_operation_folders(server_dir);
    return backup_server(server_dir, label);
}

}  // namespace ruvo::server
