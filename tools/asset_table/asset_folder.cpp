/*
 * Walks a folder tree and loads each regular file into memory under a path with "/" separators.
 * The first entry that is neither a folder nor a regular file ends the walk with an error, so
 * callers get the full sorted list or none.
 */
#include "asset_folder.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

namespace ruvo::asset_table {
namespace {

Result<std::string> read_whole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail(fmt::format("cannot read {}", file.string()));
    std::ostringstream bytes;
    // For an empty file this sets failbit on `bytes`, not on `in`, so the result is an empty
    // string and no error.
    bytes << in.rdbuf();
    if (in.bad()) return fail(fmt::format("cannot read {}", file.string()));
    return bytes.str();
}

std::string table_path(const std::filesystem::path& relative) {
    std::string path;
    for (const auto& part : relative) path += "/" + part.string();
    return path;
}

}  // namespace

Result<std::vector<AssetFile>> read_asset_folder(const std::filesystem::path& folder) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return fail(fmt::format("{} is not a folder", folder.string()));
    std::vector<AssetFile> files;
    std::filesystem::recursive_directory_iterator walk(folder, error), end;
    for (; !error && walk != end; walk.increment(error)) {
        // Does not follow links, so a link is seen as one and refused below.
        const auto status = walk->symlink_status(error);
        if (error) break;
        if (std::filesystem::is_directory(status)) continue;
        if (!std::filesystem::is_regular_file(status)) {
            return fail(fmt::format("{} is not a regular file", walk->path().string()));
        }
        auto contents = read_whole(walk->path());
        if (!contents) return std::unexpected(contents.error());
        files.push_back({table_path(walk->path().lexically_relative(folder)), std::move(*contents)});
    }
    if (error) return fail(fmt::format("cannot list {}: {}", folder.string(), error.message()));
    // Directory order is unspecified; sorting makes the result repeatable.
    std::ranges::sort(files, {}, &AssetFile::path);
    return files;
}

}  // namespace ruvo::asset_table
