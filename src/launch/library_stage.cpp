// [4/7] the libraries, their natives and the class path.
#include <chrono>

#include <fmt/format.h>

#include "launch/game_file_stages.hpp"
#include "launch/library_plan.hpp"
#include "versions/files/download_assets.hpp"

namespace ruvo::launch {

// Runs plan, download, extraction and class path strictly in that order, because the natives may
// come from jars that were only just fetched. The launch context is held by reference across the
// await, so it must outlive the coroutine.
boost::asio::awaitable<Result<void>> run_libraries_stage(LaunchContext& launch) {
    launch.header(stage_headers::libraries, stage_headers::libraries_run);
    auto plan = plan_libraries(launch);
    if (!plan) co_return fail(std::move(plan.error()));
    if (!plan->downloads.items.empty()) {
        const auto started = std::chrono::steady_clock::now();
        // The count is taken now because the items are moved into the download below, and the
        // closing log line still needs it.
        const std::size_t count = plan->downloads.items.size();
        auto fetched = co_await versions::download_assets(launch.app, launch.client, std::move(plan->downloads.items),
                                                          "libraries", 12, launch_progress::library_downloads_base,
                                                          launch_progress::library_downloads_span, launch.stop);
        if (!fetched) co_return fail(std::move(fetched.error()));
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        launch.line(fmt::format("  {} libraries downloaded in {:.1f}s", count, took.count()));
    }
    // Reached even when nothing was queued, as jars already on disk may still need extracting.
    if (auto natives = extract_library_natives(launch, *plan); !natives) co_return natives;
    finish_classpath(launch, *plan);
    co_return Result<void>{};
}

}  // namespace ruvo::launch
