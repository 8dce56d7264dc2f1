/*
 * Creates a folder under a base and ties its removal to a move-only guard. An empty path means the
 * guard owns nothing; moving from it or calling keep() leaves that state, and clean_up() then does
 * nothing.
 */
#include "core/staging_dir.hpp"

#include <sys/stat.h>

#include <string>
#include <utility>

#include "core/random.hpp"

namespace ruvo::core {

namespace fs = std::filesystem;

StagingDir::StagingDir(fs::path staging, fs::path base, std::string prefix)
    : path_(std::move(staging)), base_(std::move(base)), prefix_(std::move(prefix)) {}

// A plain path move leaves the source unspecified; exchange empties it, so its destructor removes
// nothing.
StagingDir::StagingDir(StagingDir&& other) noexcept
    : path_(std::exchange(other.path_, {})),
      base_(std::exchange(other.base_, {})),
      prefix_(std::exchange(other.prefix_, {})) {}

StagingDir& StagingDir::operator=(StagingDir&& other) noexcept {
    if (this != &other) {
        clean_up();
        path_ = std::exchange(other.path_, {});
        base_ = std::exchange(other.base_, {});
        prefix_ = std::exchange(other.prefix_, {});
    }
    return *this;
}

StagingDir::~StagingDir() { clean_up(); }

void StagingDir::clean_up() noexcept {
    if (path_.empty()) return;
    try {
        std::error_code ec;
        const auto staging = fs::canonical(path_, ec);
        if (ec) return;
        const auto base = fs::canonical(base_, ec);
        if (ec) return;
        // Both paths are canonical here, so a staging path that now links elsewhere fails the
        // parent check.
        if (staging.parent_path() != base || !staging.filename().native().starts_with(prefix_)) return;
        fs::remove_all(staging, ec);
    } catch (...) {
        // Clean-up is best effort and must not throw out of a destructor.
    }
}

Result<StagingDir> unique_stage_path(const fs::path& base, std::string_view prefix) {
    auto staging = base / (std::string(prefix) + random_hex_token());
    // mkdir fails if the name exists, so the guard never adopts a folder it did not create.
    if (::mkdir(staging.c_str(), 0777) != 0) return os_error();
    return StagingDir(std::move(staging), base, std::string(prefix));
}

}  // namespace ruvo::core
