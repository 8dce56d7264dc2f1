/*
 * Works out which game files a launch has to fetch and where they belong. Downloads gather in a
 * queue that holds one item per path, while assets are first looked up on disk and the missing
 * ones are turned into download items. An asset's hash is at once its identity, its place below
 * the objects folder, the end of its URL and its checksum. The path and URL code cuts the hash up
 * without checking it, so is_valid_asset_hash has to come first.
 */
#include "launch/game_file_stages.hpp"

#include <algorithm>
#include <array>
#include <system_error>

#include "core/http/endpoints.hpp"
#include "core/read_file.hpp"
#include "core/text/utf8.hpp"
#include "launch/game_file_text.hpp"

namespace ruvo::launch {

// The result is a copy and may outlive the list; if an id occurs twice, the first entry wins.
std::optional<versions::ManifestEntry> find_manifest_entry(const std::vector<versions::ManifestEntry>& entries,
                                                           std::string_view version_id) {
    for (const auto& entry : entries) {
        if (entry.id == version_id) return entry;
    }
    return std::nullopt;
}

void queue_download(DownloadQueue& queue, std::string url, std::filesystem::path path, std::string sha1,
                    std::uint64_t size) {
    // The path alone decides: a second request for it is dropped even when its URL, digest or size
    // differs.
    if (!queue.paths.insert(path).second) return;
    // An empty sha1 stays empty: the download then checks only the length, never a digest of "".
    queue.items.push_back(versions::DownloadItem{
        .url = std::move(url), .path = std::move(path), .sha1 = std::move(sha1), .size = size});
}

Result<void> create_natives_dirs(const std::filesystem::path& natives_dir, const NativesLayout& layout) {
    std::error_code error;
    // A layout of "." puts the libraries straight into the natives folder. Folders that already
    // exist are no error, so this can be repeated.
    const auto library_dir = layout.library_subdir == "." ? natives_dir : natives_dir / layout.library_subdir;
    std::filesystem::create_directories(library_dir, error);
    if (error) return os_error(error.value());
    for (const auto& extra : layout.extra_subdirs) {
        std::filesystem::create_directories(natives_dir / extra, error);
        if (error) return os_error(error.value());
    }
    return {};
}

bool is_valid_asset_hash(std::string_view hash) {
    // Checked for every object of every launch: one table look-up a character.
    static constexpr auto hex = [] {
        std::array<bool, 256> table{};
        for (const char c : std::string_view("0123456789abcdefABCDEF")) table[static_cast<unsigned char>(c)] = true;
        return table;
    }();
    // The cast keeps bytes above 127 from turning into negative table indexes where char is
    // signed.
    return hash.size() == 40 && std::ranges::all_of(hash, [](char c) { return hex[static_cast<unsigned char>(c)]; });
}

std::filesystem::path asset_object_path(const std::filesystem::path& objects_dir, std::string_view hash) {
    // The first two characters name a subfolder: a hash starting with "ab12" lies in "ab" under
    // its full name.
    return objects_dir / std::string(hash.substr(0, 2)) / std::string(hash);
}

bool asset_object_missing(std::set<std::string>& seen, const std::filesystem::path& objects_dir,
                          const versions::AssetObject& object) {
    // False for a repeated hash means only that it was already looked at, so an object listed
    // under several names is queued once.
    if (!seen.insert(object.hash).second) return false;
    std::error_code error;
    const auto status = std::filesystem::status(asset_object_path(objects_dir, object.hash), error);
    // An object that cannot be looked at counts as missing and is fetched. Only presence is
    // tested, not size or content.
    return error || status.type() == std::filesystem::file_type::not_found;
}

std::vector<versions::DownloadItem> asset_object_url(const std::vector<versions::AssetObject>& missing,
                                                     const std::filesystem::path& objects_dir) {
    const std::string host = core::http::endpoints().mojang_assets;
    std::vector<versions::DownloadItem> items;
    items.reserve(missing.size());
    for (const auto& object : missing) {
        items.push_back(versions::DownloadItem{
            .url = host + "/" + object.hash.substr(0, 2) + "/" + object.hash,
            .path = asset_object_path(objects_dir, object.hash),
            .sha1 = object.hash,
            .size = object.size,
        });
    }
    return items;
}

Result<std::string> read_utf8_file(const std::filesystem::path& file) {
    auto bytes = core::read_file_bytes(file);
    if (!bytes) return os_error(bytes.error());
    if (!core::is_valid_utf8(*bytes)) return fail("stream did not contain valid UTF-8");
    return std::move(*bytes);
}

}  // namespace ruvo::launch
