#pragma once
// The stages of a launch that put a version's files in place: [1/7] the manifest, [2/7] the
// version record with its base, natives layout and summary, [3/7] the client jar, [4/7] the
// libraries with the natives and the class path, [5/7] the asset index and [6/7] the asset
// objects. Each reuses what is on disk when its SHA-1 matches (asset objects: when present), so
// a warm launch sends one request, the manifest's; a file unchanged since its stamp (file_stamps)
// counts as matching without being read.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/result.hpp"
#include "launch/launch_context.hpp"
#include "versions/files/download_file.hpp"
#include "versions/records/version.hpp"

namespace ruvo::launch {

// The first entry whose id is exactly `version_id`.
std::optional<versions::ManifestEntry> find_manifest_entry(const std::vector<versions::ManifestEntry>& entries,
                                                           std::string_view version_id);

// The download set and list of [4/7]: a path already queued is not queued again.
struct DownloadQueue {
    std::set<std::filesystem::path> paths;
    std::vector<versions::DownloadItem> items;
};
void queue_download(DownloadQueue& queue, std::string url, std::filesystem::path path, std::string sha1,
                    std::uint64_t size);

// Creates the natives folder (or its library sub-folder) and each extra sub-folder.
Result<void> create_natives_dirs(const std::filesystem::path& natives_dir, const NativesLayout& layout);

// A hash is a name on disk and in a URL: exactly 40 hex digits.
bool is_valid_asset_hash(std::string_view hash);

// <objects>/<first two of hash>/<hash>
std::filesystem::path asset_object_path(const std::filesystem::path& objects_dir, std::string_view hash);

// Adds the hash to `seen`; true for a first sight whose file cannot be stat-ed.
bool asset_object_missing(std::set<std::string>& seen, const std::filesystem::path& objects_dir,
                          const versions::AssetObject& object);

// One download item per object, from the endpoints record's `mojang_assets` host.
std::vector<versions::DownloadItem> asset_object_url(const std::vector<versions::AssetObject>& missing,
                                                     const std::filesystem::path& objects_dir);

boost::asio::awaitable<Result<void>> run_manifest_stage(LaunchContext& launch);
boost::asio::awaitable<Result<void>> run_version_json_stage(LaunchContext& launch);
boost::asio::awaitable<Result<void>> run_client_jar_stage(LaunchContext& launch);
boost::asio::awaitable<Result<void>> run_libraries_stage(LaunchContext& launch);
boost::asio::awaitable<Result<void>> run_asset_index_stage(LaunchContext& launch);
boost::asio::awaitable<Result<void>> run_assets_stage(LaunchContext& launch);

}  // namespace ruvo::launch
