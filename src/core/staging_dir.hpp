#pragma once
// Uniquely named staging folders: operations build their files there and move them into place,
// and whatever is left is removed when the StagingDir goes away.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "core/result.hpp"

namespace ruvo::core {

// Other parts recognise staging folders by this prefix followed by 64 hex digits.
inline constexpr std::string_view staging_prefix = ".ruvo-stage-";

class StagingDir {
public:
    StagingDir(StagingDir&& other) noexcept;
    StagingDir& operator=(StagingDir&& other) noexcept;
    StagingDir(const StagingDir&) = delete;
    StagingDir& operator=(const StagingDir&) = delete;
    // Removes the staging folder with everything in it (links removed, never followed), but only
    // while it is still a staging folder right inside its base; a folder the owner has moved
    // away or replaced is left alone.
    ~StagingDir();

    const std::filesystem::path& path() const { return path_; }
    // Lets the folder outlive the guard: nothing is removed, and the path is handed back.
    std::filesystem::path keep() noexcept { return std::exchange(path_, {}); }
    const std::filesystem::path& base() const { return base_; }

private:
    friend Result<StagingDir> unique_stage_path(const std::filesystem::path& base, std::string_view prefix);
    StagingDir(std::filesystem::path staging, std::filesystem::path base, std::string prefix);
    void clean_up() noexcept;

    std::filesystem::path path_;  // empty once moved from
    std::filesystem::path base_;
    std::string prefix_;
};

// Creates <base>/<prefix><random token>; the base must exist, nothing above it is created.
Result<StagingDir> unique_stage_path(const std::filesystem::path& base, std::string_view prefix = staging_prefix);

}  // namespace ruvo::core
