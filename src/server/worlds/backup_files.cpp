#include "server/worlds/backup_files.hpp"

#include <algorithm>
#include <system_error>

#include "core/paths.hpp"
#include "server/worlds/backup_paths.hpp"

namespace ruvo::server {

namespace fs = std::filesystem;

namespace {

bool skipped_in_backup(std::string_view relative, std::string_view name) {
    const auto first = relative.substr(0, relative.find('/'));
    return first.starts_with(".ruvo-") || first == "logs" || first == "crash-reports" || name == "session.lock";
}

std::size_t component_count(std::string_view relative) {
    return static_cast<std::size_t>(std::count(relative.begin(), relative.end(), '/')) + 1;
}

// Lexical, so that no link on the way is followed to find the relation. Names here are bytes
// with "/" between them: one that is not UTF-8, or that holds a backslash, stays as it is and fails
// the path check, since a spelling changed here would name no file when the archive step looks
// for it again.
std::string relative_text(const fs::path& root, const fs::path& entry, std::error_code& ec) {
    const auto relative = entry.lexically_relative(root);
    if (relative.empty() || *relative.begin() == "..") ec = std::make_error_code(std::errc::invalid_argument);
    return relative.native();
}

Result<void> collect_entry(const fs::path& root, const fs::directory_entry& entry, std::vector<BackupFile>& files) {
    std::error_code ec;
    const std::string relative = relative_text(root, entry.path(), ec);
    if (ec) return fail(os_error_text(ec.value()));
    if (skipped_in_backup(relative, entry.path().filename().native())) return {};
    // A link is refused by its own text before the path check, which would call it a linked path.
    auto linked = core::is_reparse_point(entry.path());
    if (!linked) return fail(std::move(linked.error()));
    if (*linked) return fail("Backups cannot contain links or junctions.");
    if (auto checked = backup_path(root, relative); !checked) return fail(std::move(checked.error()));
    if (component_count(relative) > max_backup_depth) return fail("Backup directory is too deep.");
    const auto type = entry.symlink_status(ec).type();
    if (ec) return fail(os_error_text(ec.value()));
    if (type == fs::file_type::directory) return collect_backup_files(root, entry.path(), files);
    if (type != fs::file_type::regular) return {};  // FIFOs, sockets, devices
    const auto bytes = fs::file_size(entry.path(), ec);
    if (ec) return fail(os_error_text(ec.value()));
    if (files.size() >= max_backup_files) return fail("Backup contains too many files.");
    files.push_back({relative, bytes});
    return {};
}

}  // namespace

Result<void> collect_backup_files(const fs::path& root, const fs::path& folder, std::vector<BackupFile>& files) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return fail(os_error_text(ec.value()));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (auto ok = collect_entry(root, *it, files); !ok) return ok;
    }
    if (ec) return fail(os_error_text(ec.value()));
    return {};
}

Result<std::uint64_t> sort_and_total(std::vector<BackupFile>& files) {
    std::stable_sort(files.begin(), files.end(), [](const BackupFile& a, const BackupFile& b) { return a.path < b.path; });
    std::uint64_t total = 0;
    for (const auto& file : files) {
        if (__builtin_add_overflow(total, file.bytes, &total)) return fail("Backup size overflow.");
    }
    if (total > max_backup_bytes) return fail("Backup exceeds 8 GB. Export large worlds separately.");
    return total;
}

}  // namespace ruvo::server
