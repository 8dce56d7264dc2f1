/*
 * Ties the two record types to the shared JSON reader and writer; size limits are not applied
 * here, so a caller bounds the text before it parses.
 */
#include "server/worlds/backup_records.hpp"

#include "server/files/server_json.hpp"

namespace ruvo::server {

Result<Manifest> read_backup_manifest(std::string_view text) { return json::read_text<Manifest>(text); }

Result<Journal> read_restore_journal(std::string_view text) { return json::read_text<Journal>(text); }

Result<void> write_backup_manifest(const std::filesystem::path& path, const Manifest& manifest) {
    return write_server_json(path, manifest);
}

Result<void> write_restore_journal(const std::filesystem::path& path, const Journal& journal) {
    return write_server_json(path, journal);
}

}  // namespace ruvo::server
