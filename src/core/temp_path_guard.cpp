/*
 * Removes a temporary path, a folder with its contents or a single file, retrying with short
 * sleeps when removal fails. The guard's destructor runs the same retry loop on a path it still
 * owns.
 */
#include "core/temp_path_guard.hpp"

#include <chrono>
#include <thread>
#include <utility>

namespace ruvo::core {

namespace fs = std::filesystem;

namespace temp_guard_detail {

constexpr int removal_tries = 10;
constexpr auto pause_between_tries = std::chrono::milliseconds(25);

}  // namespace temp_guard_detail

bool remove_temp_path_once(const fs::path& path) noexcept {
    std::error_code ec;
    const auto status = fs::symlink_status(path, ec);
    // Checked before ec, since a missing path may set ec too and still counts as removed.
    if (status.type() == fs::file_type::not_found) return true;
    if (ec) return false;
    if (fs::is_directory(status)) {
        fs::remove_all(path, ec);
    } else {
        fs::remove(path, ec);
    }
    return !ec;
}

// The exchange leaves other.path_ surely empty, so its destructor removes nothing.
TempPathGuard::TempPathGuard(TempPathGuard&& other) noexcept : path_(std::exchange(other.path_, {})) {}

bool remove_path_with_retries(const fs::path& path) noexcept {
    for (int attempt = 1; attempt <= temp_guard_detail::removal_tries; ++attempt) {
        if (remove_temp_path_once(path)) return true;
        if (attempt < temp_guard_detail::removal_tries) std::this_thread::sleep_for(temp_guard_detail::pause_between_tries);
    }
    return false;
}

TempPathGuard::~TempPathGuard() {
    if (!path_.empty()) remove_path_with_retries(path_);
}

}  // namespace ruvo::core
