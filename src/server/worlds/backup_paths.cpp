/*
 * Works out where backups and the restore journal lie, from the text of the server folder's path
 * plus, for backups, the id in its configuration. It also joins paths from inside a backup to a
 * root, one piece at a time, so that each existing step is tested for being a link before the next
 * is added. Nothing is created on disk.
 */
#include "server/worlds/backup_paths.hpp"

#include <system_error>

#include "core/names.hpp"
#include "core/paths.hpp"
#include "core/random.hpp"
#include "core/text/utf8.hpp"
#include "server/config/server_config.hpp"
#include "server/files/server_paths.hpp"

namespace ruvo::server {

namespace fs = std::filesystem;

namespace {

// Leading dots are cut off before the name check, so ".fabric" is judged as "fabric". A piece of
// dots alone, such as "...", and an empty piece from "a//b" both reach the validator as empty
// text.
Result<void> check_backup_piece(std::string_view piece) {
    if (piece == "." || piece == "..") return fail(std::string(invalid_backup_path_text));
    const auto first_other = piece.find_first_not_of('.');
    const auto rest = first_other == std::string_view::npos ? std::string_view{} : piece.substr(first_other);
    return core::validate_server_file_name(rest);
}

}  // namespace

// The has_relative_path test ends the loop at a root, whose parent is itself.
fs::path server_folder_path(fs::path dir) {
    while (!dir.has_filename() && dir.has_relative_path()) dir = dir.parent_path();
    return dir;
}

std::optional<fs::path> server_parent(const fs::path& server_dir) {
    const auto dir = server_folder_path(server_dir);
    if (!dir.has_filename() || !dir.has_parent_path()) return std::nullopt;
    const auto name = dir.filename();
    if (name == "." || name == "..") return std::nullopt;
    return dir.parent_path();
}

Result<fs::path> backup_path(const fs::path& root, std::string_view relative) {
    if (relative.empty() || relative.size() > max_backup_path_bytes || relative.find('\\') != std::string_view::npos)
        return fail(std::string(invalid_backup_path_text));
    auto root_linked = core::is_reparse_point(root);
    if (!root_linked) return fail(std::move(root_linked.error()));
    if (*root_linked) return fail(std::string(invalid_backup_path_text));
    fs::path joined = root;
    std::size_t start = 0;
    while (true) {
        const auto end = relative.find('/', start);
        const auto piece = relative.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (auto ok = check_backup_piece(piece); !ok) return fail(std::move(ok.error()));
        joined /= piece;
        // A piece that does not exist yet skips the link test, so a path still to be created can
        // pass.
        if (core::something_at(joined)) {
            auto linked = core::is_reparse_point(joined);
            if (!linked) return fail(std::move(linked.error()));
            if (*linked) return fail("Backups cannot contain linked paths.");
        }
        if (end == std::string_view::npos) return joined;
        start = end + 1;
    }
}

// For "servers/local" with the id "local" this gives "servers/backups/local"; the id comes from
// the configuration, not the folder name, so an unreadable configuration fails the call.
Result<fs::path> backups_dir(const fs::path& server_dir) {
    const auto parent = server_parent(server_dir);
    if (!parent) return fail(std::string(invalid_server_directory_text));
    auto config = load_server_config(server_dir);
    if (!config) return fail(std::move(config.error()));
    return resolve_server_path(*parent, "backups/" + config->id);
}

// Uses the path text alone, so the journal of "servers/local" is found at
// "servers/restore-local.json" without reading the configuration.
Result<fs::path> restore_journal_path(const fs::path& server_dir) {
    const auto parent = server_parent(server_dir);
    if (!parent) return fail(std::string(invalid_server_directory_text));
    const std::string name = server_folder_path(server_dir).filename().native();
    if (!core::is_valid_utf8(name)) return fail("Invalid server file or folder name.");
    if (auto ok = core::validate_server_file_name(name); !ok) return fail(std::move(ok.error()));
    return *parent / ("restore-" + name + ".json");
}

// The length must match the digit counts by which leftover partial backups are recognised.
std::string short_token() { return core::random_hex_token().substr(0, 32); }

std::string new_backup_id() { return "b-" + short_token(); }

}  // namespace ruvo::server
