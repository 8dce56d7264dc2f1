#include "server/software/version_transaction.hpp"

#include <string>
#include <system_error>

namespace ruvo::server::software {

Result<void> recover_version_transaction(const std::filesystem::path& server_dir) {
    std::error_code error;
    // A journal whose presence cannot even be told is no proof that the files are whole.
    const auto status = std::filesystem::symlink_status(server_dir / version_journal_file_name, error);
    if (error && error != std::errc::no_such_file_or_directory) return os_error(error.value());
    if (!std::filesystem::exists(status)) return {};
    return fail(std::string(version_recovery_unavailable_text));
}

}  // namespace ruvo::server::software
