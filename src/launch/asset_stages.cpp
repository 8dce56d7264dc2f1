// [5/7] the asset index and [6/7] the asset objects.
#include <chrono>
#include <set>

#include <fmt/format.h>

#include "core/names.hpp"
#include "launch/basics/classpath.hpp"
#include "launch/game_file_stages.hpp"
#include "launch/game_file_text.hpp"
#include "versions/files/download_assets.hpp"
#include "versions/files/download_sha1.hpp"

namespace ruvo::launch {

boost::asio::awaitable<Result<void>> run_asset_index_stage(LaunchContext& launch) {
    launch.header(stage_headers::asset_index, stage_headers::asset_index_run);
    launch.progress("Loading asset index...", launch_progress::asset_index);
    const auto& ref = launch.version.asset_index;
    // The id comes from the version record and names a file: it must not lead out of the folder.
    if (auto safe = core::validate_file_name(ref.id); !safe) co_return safe;
    const auto path = launch.folders.asset_indexes / (ref.id + ".json");
    launch.line(fmt::format("  ID:   {}", ref.id));
    launch.line(fmt::format("  SHA1: {}", ref.sha1));
    launch.line(fmt::format("  Path: {}", path_text(path)));
    if (versions::sha1_file(path, ref.sha1, launch.stop)) {
        launch.line(std::string_view("  Status: cache OK"));
    } else {
        launch.line(fmt::format("  GET {}", ref.url));
        auto fetched = co_await versions::download_file_checked(launch.client, ref.url, path, ref.sha1, launch.stop);
        if (!fetched) co_return fail(std::move(fetched.error()));
    }
    auto text = read_utf8_file(path);
    if (!text) co_return fail(std::move(text.error()));
    auto index = versions::read_asset_index(*text);
    if (!index) co_return fail(std::move(index.error()));
    launch.asset_index = std::move(*index);
    launch.line(fmt::format("  Total assets: {}", launch.asset_index.objects.size()));
    co_return Result<void>{};
}

namespace asset_stage_detail {

// A hash names a folder and a file below the objects folder, so it must be a plain digest.
Result<void> check_hashes(const versions::AssetIndexData& index) {
    for (const auto& [name, object] : index.objects) {
        if (!is_valid_asset_hash(object.hash)) {
            return fail(fmt::format("Invalid asset hash in Mojang index: '{}'", object.hash));
        }
    }
    return {};
}

}  // namespace asset_stage_detail

boost::asio::awaitable<Result<void>> run_assets_stage(LaunchContext& launch) {
    launch.header(stage_headers::assets, stage_headers::assets_run);
    const auto& objects_dir = launch.folders.asset_objects;
    if (auto hashes = asset_stage_detail::check_hashes(launch.asset_index); !hashes) co_return hashes;
    std::set<std::string> seen;
    std::vector<versions::AssetObject> missing;
    std::uint64_t missing_bytes = 0;
    for (const auto& [name, object] : launch.asset_index.objects) {
        if (!asset_object_missing(seen, objects_dir, object)) continue;
        missing.push_back(object);
        missing_bytes += object.size;
    }
    launch.line(fmt::format("  Present: {}", seen.size() - missing.size()));
    launch.line(fmt::format("  Missing: {}", missing.size()));
    if (missing.empty()) {
        launch.line(std::string_view("  All assets cached"));
        launch.progress("Assets already cached...", launch_progress::assets_cached);
        co_return Result<void>{};
    }
    launch.line(fmt::format("  Downloading {} assets ({:.1f} MB, {} parallel)", missing.size(), megabytes(missing_bytes), 24));
    auto items = asset_object_url(missing, objects_dir);
    const auto started = std::chrono::steady_clock::now();
    auto fetched = co_await versions::download_assets(launch.app, launch.client, std::move(items), "assets", 24,
                                                      launch_progress::asset_downloads_base,
                                                      launch_progress::asset_downloads_span, launch.stop);
    if (!fetched) co_return fail(std::move(fetched.error()));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    launch.line(fmt::format("  Assets downloaded in {:.1f}s", took.count()));
    co_return Result<void>{};
}

}  // namespace ruvo::launch
