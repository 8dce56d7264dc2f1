#pragma once
// Creates folders and files below a root folder by descriptor, never following a symbolic link.

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "platform/unique_fd.hpp"

namespace ruvo::core::zip::detail {

class FolderTree {
public:
    static Result<FolderTree> open(const std::filesystem::path& root);

    // The folder named by `parts` below the root, created as needed; the descriptor stays owned here.
    Result<int> folder(std::span<const std::string> parts, unsigned mode);
    // A new file in `folder`; an existing file is replaced when `replace` is set.
    Result<platform::UniqueFd> create_file(int folder, const std::string& name, unsigned mode, bool replace);

private:
    explicit FolderTree(platform::UniqueFd root) : root_(std::move(root)) {}

    platform::UniqueFd root_;
    // The last folder asked for: entries of one folder usually follow each other.
    std::vector<std::string> cached_parts_;
    platform::UniqueFd cached_;
};

}  // namespace ruvo::core::zip::detail
