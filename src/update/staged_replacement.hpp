#pragma once
// A new version of a file, written and flushed beside it under another name, that takes the
// file's place in one rename: a reader, a crash or a power loss sees the old file or the new.

#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::update {

class StagedReplacement {
public:
    // Stages `bytes` for the existing regular file `target`, with its permission bits.
    static Result<StagedReplacement> stage(const std::filesystem::path& target, std::string_view bytes);

    StagedReplacement(StagedReplacement&& other) noexcept;
    StagedReplacement& operator=(StagedReplacement&&) = delete;
    ~StagedReplacement();  // removes the staged file unless it took the target's place

    // Renames the staged file over the target.
    Result<void> commit();

    const std::filesystem::path& staged_path() const { return staged_; }

private:
    StagedReplacement(std::filesystem::path target, std::filesystem::path staged)
        : target_(std::move(target)), staged_(std::move(staged)) {}

    std::filesystem::path target_;
    std::filesystem::path staged_;  // empty once committed or moved from
};

}  // namespace ruvo::update
