#include "server/worlds/restore_recovery.hpp"

#include <system_error>

namespace ruvo::server {

std::filesystem::path restore_journal_path(const std::filesystem::path& server_dir) {
    auto dir = server_dir.lexically_normal();
    if (!dir.has_filename()) dir = dir.parent_path();  // "servers/local/"
    return dir.parent_path() / ("restore-" + dir.filename().string() + ".json");
}

Result<void> recover_restore(const std::filesystem::path& server_dir) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(restore_journal_path(server_dir), error);
    if (error && error != std::errc::no_such_file_or_directory) return os_error(error.value());
    if (!std::filesystem::exists(status)) return {};
    return fail(std::string(restore_recovery_unavailable_text));
}

}  // namespace ruvo::server
