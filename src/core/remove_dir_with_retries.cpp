/*
 * Calls a remover until it reports no error, the path is gone or the attempts are used up, with a
 * longer pause after each failure. The two-argument form supplies remove_tree_plainly, and both
 * report errors as a Result instead of throwing for a failed removal.
 */
#include "core/remove_dir_with_retries.hpp"

#include <chrono>
#include <thread>

#include <fmt/format.h>

namespace ruvo::core {

namespace fs = std::filesystem;

namespace remove_retries_detail {

std::error_code remove_tree_plainly(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);  // removes links as links, never follows them
    return ec;
}

bool metadata_gone(const fs::path& path) {
    std::error_code ec;
    const auto status = fs::symlink_status(path, ec);
    return ec || status.type() == fs::file_type::not_found;
}

std::string error_text(const std::error_code& ec) { return os_error_text(ec.value()); }

}  // namespace remove_retries_detail

Result<void> remove_dir_with_retries(const fs::path& path, std::uint32_t attempts) {
    return remove_dir_with_retries(path, attempts, &remove_retries_detail::remove_tree_plainly);
}

Result<void> remove_dir_with_retries(const fs::path& path, std::uint32_t attempts, const TreeRemover& remove_tree) {
    for (std::uint32_t attempt = 1; attempt <= attempts; ++attempt) {
        const std::error_code ec = remove_tree(path);
        // The path is looked at again after an error, because the goal is its absence: a folder
        // that vanished in the meantime is a success.
        if (!ec || remove_retries_detail::metadata_gone(path)) return {};
        if (attempt == attempts) {
            return fail(fmt::format("Could not delete cache folder ({}): {}", path.string(),
                                    remove_retries_detail::error_text(ec)));
        }
        // Three failing attempts pause for 250 and 500 ms; the third returns above without a
        // pause.
        std::this_thread::sleep_for(std::chrono::milliseconds(250) * attempt);
    }
    // Reached only with 0 attempts, since the last attempt of any other count returns inside the
    // loop.
    return {};
}

}  // namespace ruvo::core
