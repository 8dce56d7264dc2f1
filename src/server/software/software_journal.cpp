/*
 * Keeps copies of small server files in one JSON journal, so that a commit cut short can be
 * undone. Writing it stores the path and contents of each file that exists; recovery checks all
 * entries, writes the files back and removes the journal last. The presence of the journal is the
 * whole signal: without one there is nothing to undo, and with one the old contents win.
 */
#include "server/software/software_journal.hpp"

#include <cerrno>
#include <system_error>

#include "core/base64.hpp"
#include "core/crash_hook.hpp"
#include "server/files/atomic_write.hpp"
#include "server/files/bounded_read.hpp"
#include "server/files/server_json.hpp"
#include "server/files/server_paths.hpp"
#include "server/worlds/durable_files.hpp"
#include "server/worlds/file_presence.hpp"
#include "server/worlds/version_journal.hpp"

namespace ruvo::server::software {

namespace fs = std::filesystem;

namespace {

// An oversized, unreadable or malformed journal is an error and not the same as having none.
// Recovery then stops and the journal stays in place.
Result<std::vector<KeptFile>> read_journal(const fs::path& journal) {
    auto bytes = read_server_file_bounded(journal, software_journal_limit);
    if (!bytes) return fail(std::move(bytes.error()));
    auto kept = json::read_text<std::vector<KeptFile>>(*bytes);
    if (!kept) return fail(std::string(invalid_software_journal_text));
    return kept;
}

struct RestoredFile {
    fs::path path;
    std::string bytes;
};

// Every path and every text checked before anything is written back.
Result<std::vector<RestoredFile>> resolve_kept(const fs::path& server_dir, const std::vector<KeptFile>& kept) {
    std::vector<RestoredFile> files;
    for (const auto& file : kept) {
        auto path = resolve_server_path(server_dir, file.path);
        if (!path) return fail(std::move(path.error()));
        auto bytes = core::decode_base64(file.bytes);
        if (!bytes) return fail(std::string(invalid_software_journal_text));
        files.push_back({std::move(*path), std::move(*bytes)});
    }
    return files;
}

}  // namespace

bool software_journal_exists(const fs::path& server_dir) { return has_entry(server_dir / software_journal_file_name); }

Result<void> write_software_journal(const fs::path& server_dir, const std::vector<std::string>& relative_paths,
                                    std::uint64_t limit) {
    std::vector<KeptFile> kept;
    for (const auto& relative : relative_paths) {
        auto path = resolve_server_path(server_dir, relative);
        if (!path) return fail(std::move(path.error()));
        // A file that does not exist yet gets no entry, so recovery does not delete it if the
        // commit creates it later.
        if (!has_metadata(*path)) continue;
        // The limit applies to each file by itself, not to their sum.
        auto bytes = read_server_file_bounded(*path, limit);
        if (!bytes) return fail(std::move(bytes.error()));
        // Base64 lets the JSON text carry any bytes, so a file comes back exactly as it was,
        // whatever its encoding.
        kept.push_back({relative, core::encode_base64(*bytes)});
    }
    if (auto written = write_server_json(server_dir / software_journal_file_name, kept); !written) return written;
    // The caller begins rewriting once this returns, so the folder is synced first.
    sync_folder(server_dir);
    return {};
}

Result<void> remove_software_journal(const fs::path& server_dir) {
    std::error_code error;
    // remove() gives false without an error when there was nothing to delete. That counts as a
    // failure too and is reported as ENOENT.
    if (!fs::remove(server_dir / software_journal_file_name, error) || error)
        return fail(os_error_text(error ? error.value() : ENOENT));
    sync_folder(server_dir);
    return {};
}

Result<void> recover_software_commit(const fs::path& server_dir) {
    const fs::path journal = server_dir / software_journal_file_name;
    if (!has_entry(journal)) return {};
    auto kept = read_journal(journal);
    if (!kept) return fail(std::move(kept.error()));
    auto files = resolve_kept(server_dir, *kept);
    if (!files) return fail(std::move(files.error()));
    int restored = 0;
    // Can be repeated: if a run stops after the second of three files, the journal is still there
    // and the next run writes all three again with the same bytes.
    for (const auto& file : *files) {
        if (auto written = write_server_file_atomic(file.path, file.bytes); !written) return written;
        core::crash_point(software_steps::journal, std::string(software_steps::restored) + std::to_string(++restored));
    }
    return remove_software_journal(server_dir);
}

Result<void> recover_server_changes(const fs::path& server_dir) {
    // The version change is recovered first. If that fails, the software journal is not touched
    // and waits for a later call.
    if (auto recovered = recover_version_transaction(server_dir); !recovered) return recovered;
    return recover_software_commit(server_dir);
}

}  // namespace ruvo::server::software
