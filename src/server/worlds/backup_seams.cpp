/*
 * Reads the few configuration fields a backup needs and joins a relative path under a base folder
 * while refusing links. Both functions turn problems into error texts, and neither changes
 * anything on disk.
 */
#include "server/worlds/backup_seams.hpp"

#include <system_error>

#include "core/json/json.hpp"
#include "core/names.hpp"
#include "core/paths.hpp"
#include "server/files/bounded_read.hpp"

namespace ruvo::server {

namespace fs = std::filesystem;

// An absent id or engine takes its default; version is declared without one.
constexpr auto json_fields(json::For<BackupServerConfig>) {
    return json::record<BackupServerConfig>("ServerConfig",
                                            json::field("id", &BackupServerConfig::id).or_value("local"),
                                            json::field("version", &BackupServerConfig::version),
                                            json::field("engine", &BackupServerConfig::engine).or_value("vanilla"));
}

Result<BackupServerConfig> load_backup_server_config(const fs::path& server_dir) {
    const auto path = server_dir / "ruvo-server.json";
    std::error_code ec;
    // A lookup that fails for another reason also counts as missing here.
    if (!fs::exists(path, ec)) return fail("Server configuration is missing.");
    auto bytes = read_server_file_bounded(path, 1048576);
    // Only the size error is reworded; other read errors pass through unchanged.
    if (!bytes) return fail(bytes.error() == file_too_large_text ? "Server configuration is too large." : bytes.error());
    auto config = json::read_text<BackupServerConfig>(*bytes);
    if (!config) return fail("Server configuration is invalid.");
    return config;
}

// Walks "a/b/c" as a, a/b and a/b/c, validating each name and testing each existing step for a
// link before going deeper. Names go to the validator whole, leading dots included, unlike in
// backup_path.
Result<fs::path> resolve_backup_relative(const fs::path& base, std::string_view relative) {
    if (relative.empty() || relative.size() > 1024 || relative.find('\\') != std::string_view::npos)
        return fail("Invalid server-relative path.");
    auto linked = core::is_reparse_point(base);
    if (!linked) return fail(linked.error());
    if (*linked) return fail("Linked server directories are not supported.");
    fs::path full = base;
    std::size_t start = 0;
    while (true) {
        const auto end = relative.find('/', start);
        const auto piece = relative.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (auto ok = core::validate_server_file_name(piece); !ok) return fail(ok.error());
        full /= piece;
        std::error_code ec;
        // symlink_status looks at the entry itself, so a dangling link is still seen and refused.
        // A missing piece passes, which lets the result name a file yet to be made.
        if (fs::symlink_status(full, ec).type() != fs::file_type::not_found && !ec) {
            auto piece_linked = core::is_reparse_point(full);
            if (!piece_linked) return fail(piece_linked.error());
            if (*piece_linked) return fail("Linked server files or folders are not supported.");
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return full;
}

}  // namespace ruvo::server
