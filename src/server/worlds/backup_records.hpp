#pragma once
// The records a backup leaves on disk: the manifest beside each archive and the restore's
// journal beside the server folder. Both read strictly (a key given twice is refused), in object
// or array form, with unknown keys ignored.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"
#include "core/result.hpp"

namespace ruvo::server {

struct Backup {
    std::string id;
    std::string created;  // RFC 3339, offset +00:00, so that texts sort by time
    std::string version;
    std::string engine;
    std::uint64_t bytes = 0;
    std::uint64_t files = 0;
    std::string label;

    bool operator==(const Backup&) const = default;
};

struct Entry {
    std::string path;
    std::uint64_t bytes = 0;
    std::string hash;  // SHA-256, lower-case hex

    bool operator==(const Entry&) const = default;
};

struct Manifest {
    std::uint8_t version = 1;
    std::string server_id;
    Backup backup;
    std::vector<Entry> entries;
};

struct Journal {
    std::string stage;     // a folder name beside the server folder, never a path
    std::string previous;
};

constexpr auto json_fields(json::For<Backup>) {
    return json::record<Backup>("Backup",
                                json::field("id", &Backup::id),
                                json::field("created", &Backup::created),
                                json::field("version", &Backup::version),
                                json::field("engine", &Backup::engine),
                                json::field("bytes", &Backup::bytes),
                                json::field("files", &Backup::files),
                                json::field("label", &Backup::label));
}

constexpr auto json_fields(json::For<Entry>) {
    return json::record<Entry>("Entry",
                               json::field("path", &Entry::path),
                               json::field("bytes", &Entry::bytes),
                               json::field("hash", &Entry::hash));
}

constexpr auto json_fields(json::For<Manifest>) {
    return json::record<Manifest>("Manifest",
                                  json::field("version", &Manifest::version),
                                  json::field("server_id", &Manifest::server_id),
                                  json::field("backup", &Manifest::backup),
                                  json::field("entries", &Manifest::entries));
}

constexpr auto json_fields(json::For<Journal>) {
    return json::record<Journal>("Journal",
                                 json::field("stage", &Journal::stage),
                                 json::field("previous", &Journal::previous));
}

inline constexpr std::uint64_t manifest_size_limit = 33554432;
inline constexpr std::uint64_t journal_size_limit = 4096;

Result<Manifest> read_backup_manifest(std::string_view text);
Result<Journal> read_restore_journal(std::string_view text);
// Pretty JSON written whole (temporary file, flush, rename, flush of the folder).
Result<void> write_backup_manifest(const std::filesystem::path& path, const Manifest& manifest);
Result<void> write_restore_journal(const std::filesystem::path& path, const Journal& journal);

}  // namespace ruvo::server
