#pragma once
// The files the pages may read through the asset protocol. Starts empty; subsystems allow
// folders and files at run time. Every path is compared in its canonical form (links resolved),
// both when it is allowed and when it is asked for, so a link cannot lead out of the scope.

#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "core/result.hpp"

namespace ruvo::shell {

class AssetScope {
public:
    // A folder with everything below it (recursive) or with its direct entries only.
    Result<void> allow_directory(const std::filesystem::path& folder, bool recursive);
    Result<void> allow_file(const std::filesystem::path& file);
    // allow_file for a file, allow_directory for anything else.
    Result<void> allow(const std::filesystem::path& path, bool recursive);

    // The canonical path of an existing regular file inside the scope, else nothing.
    std::optional<std::filesystem::path> resolve(const std::filesystem::path& requested) const;

private:
    struct Entry {
        std::filesystem::path path;
        enum class Kind { file, folder_direct, folder_recursive } kind;
    };
    Result<void> add(const std::filesystem::path& path, Entry::Kind kind);

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

}  // namespace ruvo::shell
