#include "versions/upkeep/asset_check.hpp"

#include <algorithm>
#include <set>
#include <string>

#include "versions/files/download_sha1.hpp"
#include "versions/upkeep/json_value.hpp"

namespace ruvo::versions {

namespace fs = std::filesystem;

namespace asset_check_detail {

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Deletes the object when it is a plain file that fails its digest; true when it was deleted.
bool delete_if_broken(const fs::path& object, std::string_view hash) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(object, ec)) || ec) return false;
    if (sha1_file(object, hash)) return false;
    return fs::remove(object, ec) && !ec;
}

}  // namespace asset_check_detail

bool is_sha1_hex(std::string_view text) {
    return text.size() == 40 && std::ranges::all_of(text, asset_check_detail::is_hex_digit);
}

std::uint64_t check_asset_objects(const fs::path& assets, std::string_view index_id) {
    const auto index = read_json_value(assets / "indexes" / (std::string(index_id) + ".json"));
    if (!index || !index->is_object()) return 0;
    const auto objects = index->find("objects");
    if (objects == index->end() || !objects->is_object()) return 0;

    std::set<std::string> seen;
    std::uint64_t deleted = 0;
    // nlohmann::json keeps members sorted by name, so the walk goes in ascending name order.
    for (const auto& [name, object] : objects->items()) {
        if (!object.is_object()) continue;
        const auto hash_member = object.find("hash");
        if (hash_member == object.end() || !hash_member->is_string()) continue;
        const std::string& hash = hash_member->get_ref<const std::string&>();
        if (!is_sha1_hex(hash) || !seen.insert(hash).second) continue;
        if (asset_check_detail::delete_if_broken(assets / "objects" / hash.substr(0, 2) / hash, hash)) ++deleted;
    }
    return deleted;
}

}  // namespace ruvo::versions
