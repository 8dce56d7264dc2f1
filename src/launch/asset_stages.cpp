// [5/7] the asset index and [6/7] the asset objects.
#include <chrono>

#include <fmt/format.h>

#include "core/atomic_file.hpp"
#include "core/names.hpp"
#include "core/read_file.hpp"
#include "launch/basics/classpath.hpp"
#include "launch/game_file_stages.hpp"
#include "launch/game_file_text.hpp"
#include "versions/files/download_assets.hpp"

namespace ruvo::launch {

namespace asset_stage_detail {

std::filesystem::path objects_copy_path(const LaunchContext& launch) {
    return launch.folders.launcher_data / "asset_objects" / (launch.version.asset_index.id + ".txt");
}

// The index's objects: from the compact copy while the index is unchanged since it was stamped,
// else parsed from the index, whose copy is then kept for the next launch.
Result<AssetObjects> load_asset_objects(LaunchContext& launch, const std::filesystem::path& index_file) {
    const auto& sha1 = launch.version.asset_index.sha1;
    const auto copy = objects_copy_path(launch);
    const auto stamped = launch.stamps().unchanged(index_file, sha1);
    if (stamped) {
        if (auto bytes = core::read_file_bytes(copy)) {
            if (auto objects = parse_asset_objects(*bytes, *stamped, sha1)) return std::move(*objects);
        }
    }
    auto text = read_utf8_file(index_file);
    if (!text) return fail(std::move(text.error()));
    auto index = versions::read_asset_index(*text);
    if (!index) return fail(std::move(index.error()));
    AssetObjects objects = asset_objects_of(*index);
    // Only a cache: a copy that cannot be written is made again next time.
    if (stamped && !objects.invalid_hash) (void)core::write_file_atomic(copy, format_asset_objects(objects, *stamped, sha1));
    return objects;
}

}  // namespace asset_stage_detail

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
    if (launch.stamps().has_sha1(path, ref.sha1, launch.stop)) {
        launch.line(std::string_view("  Status: cache OK"));
    } else {
        launch.line(fmt::format("  GET {}", ref.url));
        auto fetched = co_await versions::download_file_checked(launch.client, ref.url, path, ref.sha1, launch.stop);
        if (!fetched) co_return fail(std::move(fetched.error()));
    }
    auto objects = asset_stage_detail::load_asset_objects(launch, path);
    if (!objects) co_return fail(std::move(objects.error()));
    launch.asset_objects = std::move(*objects);
    launch.line(fmt::format("  Total assets: {}", launch.asset_objects.names));
    co_return Result<void>{};
}

boost::asio::awaitable<Result<void>> run_assets_stage(LaunchContext& launch) {
    launch.header(stage_headers::assets, stage_headers::assets_run);
    const auto& objects_dir = launch.folders.asset_objects;
    // A hash names a folder and a file below the objects folder, so it must be a plain digest.
    if (const auto& invalid = launch.asset_objects.invalid_hash) {
        co_return fail(fmt::format("Invalid asset hash in Mojang index: '{}'", *invalid));
    }
    const auto missing = missing_asset_objects(objects_dir, launch.asset_objects);
    std::uint64_t missing_bytes = 0;
    for (const auto& object : missing) missing_bytes += object.size;
    // Every file the launch checks is known by now; the stamps are written once, whatever follows.
    if (auto saved = launch.stamps().save(); !saved) launch.line(fmt::format("  File stamps not saved: {}", saved.error()));
    launch.line(fmt::format("  Present: {}", launch.asset_objects.objects.size() - missing.size()));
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
