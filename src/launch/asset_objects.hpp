#pragma once
// The asset objects a launch needs, as [5/7] leaves them for [6/7]: one entry per distinct hash,
// sorted by hash, with the number of names in the index. A compact copy is kept beside the stamps,
// tied to the index file's stamp, so a warm launch does not parse the index again.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "launch/file_stamps.hpp"
#include "versions/records/version.hpp"

namespace ruvo::launch {

struct AssetObjects {
    std::vector<versions::AssetObject> objects;  // distinct hashes, sorted; the first name's size
    std::size_t names = 0;                       // objects in the index, counting every name
    // The first hash, in name order, that is not 40 hex digits: [6/7] ends the launch with it.
    std::optional<std::string> invalid_hash;
    bool operator==(const AssetObjects&) const = default;
};

AssetObjects asset_objects_of(const versions::AssetIndexData& index);

// The compact copy, for the index file with that stat and SHA-1.
std::string format_asset_objects(const AssetObjects& objects, const FileStat& index, std::string_view sha1);
// None unless the copy is whole, well formed and made for exactly that stat and SHA-1.
std::optional<AssetObjects> parse_asset_objects(std::string_view text, const FileStat& index, std::string_view sha1);

// The objects whose file below `objects_dir` cannot be stat-ed, in the list's order.
std::vector<versions::AssetObject> missing_asset_objects(const std::filesystem::path& objects_dir,
                                                         const AssetObjects& objects);

}  // namespace ruvo::launch
