/*
 * Builds the backup list from the ".json" manifests in the server's backups folder, without
 * looking at the archives beside them. A link or a manifest that fails to parse drops out of the
 * list, while a file that cannot be read fails the whole call.
 */
#include "server/worlds/backup_list.hpp"

#include <algorithm>
#include <system_error>

#include "core/paths.hpp"
#include "server/files/bounded_read.hpp"
#include "server/worlds/backup_paths.hpp"

namespace ruvo::server {

namespace fs = std::filesystem;

namespace {

// Nothing when the item is passed over.
Result<std::optional<Backup>> listed_backup(const fs::path& item) {
    auto linked = core::is_reparse_point(item);
    if (!linked) return fail(std::move(linked.error()));
    if (*linked) return std::nullopt;
    auto bytes = read_server_file_bounded(item, manifest_size_limit);
    if (!bytes) return fail(std::move(bytes.error()));
    auto manifest = read_backup_manifest(*bytes);
    if (!manifest) return std::nullopt;
    return std::move(manifest->backup);
}

}  // namespace

Result<std::vector<Backup>> list_backups(const fs::path& server_dir) {
    auto folder = backups_dir(server_dir);
    if (!folder) return fail(std::move(folder.error()));
    std::error_code ec;
    (void)fs::status(*folder, ec);
    // Any failure of the status query, not just a missing folder, ends here as an empty list.
    if (ec) return std::vector<Backup>{};
    fs::directory_iterator it(*folder, ec);
    if (ec) return fail(os_error_text(ec.value()));
    std::vector<Backup> backups;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (it->path().extension() != ".json") continue;
        auto backup = listed_backup(it->path());
        if (!backup) return fail(std::move(backup.error()));
        if (*backup) backups.push_back(std::move(**backup));
    }
    // A failed increment turns the iterator into the end iterator, so only ec tells a broken
    // listing from a finished one.
    if (ec) return fail(os_error_text(ec.value()));
    // Equal times keep the directory's order, which is unspecified.
    std::stable_sort(backups.begin(), backups.end(),
                     [](const Backup& a, const Backup& b) { return a.created > b.created; });
    return backups;
}

}  // namespace ruvo::server
