#pragma once
// Owns a temporary path and removes whatever lies there when it goes away, whether the work it
// guarded succeeded or not. Used for the temporary file of a download attempt and for staging
// folders that an operation builds and then moves into place.

#include <filesystem>

namespace ruvo::core {

class TempPathGuard {
public:
    explicit TempPathGuard(std::filesystem::path path) : path_(std::move(path)) {}
    TempPathGuard(TempPathGuard&& other) noexcept;
    TempPathGuard& operator=(TempPathGuard&&) = delete;
    TempPathGuard(const TempPathGuard&) = delete;
    TempPathGuard& operator=(const TempPathGuard&) = delete;
    // Up to 10 tries, 25 ms apart (blocking); gives up silently after the tenth.
    ~TempPathGuard();

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;  // empty once moved from
};

// One try of the guard's removal: true when nothing is left at `path`. A folder that is not a
// link goes with its contents (links inside are removed, never followed); anything else is
// removed as a file.
bool remove_temp_path_once(const std::filesystem::path& path) noexcept;

// The guard's removal as a call: up to 10 tries, 25 ms apart (blocking); true when nothing is
// left at `path`.
bool remove_path_with_retries(const std::filesystem::path& path) noexcept;

}  // namespace ruvo::core
