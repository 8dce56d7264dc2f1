#pragma once
// The files of a front-end output folder, each under its table path.

#include <filesystem>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace ruvo::asset_table {

struct AssetFile {
    std::string path;  // "/assets/x.js": relative to the folder, "/" separators, leading "/"
    std::string contents;
};

// Every regular file below `folder`, hidden ones included, sorted by path. A link or any other
// kind of entry fails, so the table never holds something from outside the folder.
Result<std::vector<AssetFile>> read_asset_folder(const std::filesystem::path& folder);

}  // namespace ruvo::asset_table
