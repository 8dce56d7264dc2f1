#include "media/ffmpeg_runs.hpp"

#include <cstdlib>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "core/runtime_asio.hpp"
#include "core/text/utf8.hpp"
#include "media/playback_cache.hpp"

namespace ruvo::media {

namespace fs = std::filesystem;

core::AsyncLock FFMPEG_RUN_LOCK;
JobsInFlight MEDIA_JOBS_IN_FLIGHT;

FfmpegTools::FfmpegTools(Locator locate, FfmpegLimits limits) : locate_(std::move(locate)), limits_(limits) {}

Result<desktop::VideoTools> FfmpegTools::ready() {
    std::call_once(once_, [this] {
        // Set before the first look, as a fetcher of the tools would read it; here the tools
        // are only ever looked for on the system's search path, never downloaded. The launcher
        // sets it before its first thread; writing the environment again while other threads
        // read it could grow it under them, so it is written only where nobody set it yet.
        const char* keep_only = std::getenv(keep_only_ffmpeg_variable);
        if (keep_only == nullptr || std::string_view(keep_only) != "1") ::setenv(keep_only_ffmpeg_variable, "1", 1);
        if (!locate_()) failure_ = std::string(ffmpeg_missing_text);
    });
    if (failure_) return fail(*failure_);
    auto tools = locate_();
    if (!tools) return fail(ffmpeg_missing_text);
    return *tools;
}

FfmpegTools& system_ffmpeg_tools() {
    static FfmpegTools tools([] { return desktop::system_video_tools(); });
    return tools;
}

bool JobsInFlight::try_start(const std::string& key) {
    const std::lock_guard lock(mutex_);
    return keys_.insert(key).second;
}

void JobsInFlight::finish(const std::string& key) {
    const std::lock_guard lock(mutex_);
    keys_.erase(key);
}

bool JobsInFlight::contains(const std::string& key) const {
    const std::lock_guard lock(mutex_);
    return keys_.contains(key);
}

fs::path temporary_output_path(const fs::path& target) {
    std::string stem = target.stem().native();
    std::string extension = target.extension().native();
    if (stem.empty() || !core::is_valid_utf8(stem)) stem = "out";
    extension = extension.size() < 2 || !core::is_valid_utf8(extension) ? "bin" : extension.substr(1);
    return target.parent_path() / (stem + ".tmp." + extension);
}

Result<void> allow_playback_file(core::AppHandle& app, const fs::path& launcher_data_dir, const fs::path& file) {
    const fs::path cache = playback_cache_dir(launcher_data_dir);
    std::error_code ec;
    fs::create_directories(cache, ec);
    if (ec) return os_error(ec.value());
    if (auto allowed = app.allow_asset_path(cache, true); !allowed) return allowed;
    if (auto allowed = app.allow_asset_path(file, false); !allowed) return allowed;
    if (file.has_parent_path()) static_cast<void>(app.allow_asset_path(file.parent_path(), true));
    return {};
}

std::string ffmpeg_file_argument(const fs::path& path) {
    return "file:" + core::decode_utf8_lossy(fs::absolute(path).native());
}

namespace {

// Before the lock: the tools, the target's folder and no stale temporary file.
Result<fs::path> prepare_output(FfmpegTools& tools, const fs::path& target) {
    auto ready = tools.ready();
    if (!ready) return fail(ready.error());
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return os_error(ec.value());
    const fs::path temporary = temporary_output_path(target);
    fs::remove(temporary, ec);
    return temporary;
}

std::string limit_text(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    return ms % 1000 == 0 ? fmt::format("{} s", ms / 1000) : fmt::format("{} ms", ms);
}

// Under the lock: one ffmpeg process, then the output moved into place or discarded.
Result<void> run_locked(FfmpegTools& tools, const fs::path& target, const fs::path& temporary, const OutputRun& run,
                        const FfmpegArgs& args_for) {
    auto located = tools.ready();
    if (!located) return fail(located.error());
    located->time_limit = run.limit;
    const desktop::ToolRun ended = desktop::run_tool(*located, located->ffmpeg, args_for(temporary));
    if (ended.status.empty()) return fail(fmt::format("{} spawn failed: {}", run.what, ended.error));

    std::error_code ec;
    const bool has_output = fs::is_regular_file(temporary, ec);
    if (ended.end == desktop::ToolRun::End::finished && has_output &&
        (!run.needs_bytes || fs::file_size(temporary, ec) > 0)) {
        fs::remove(target, ec);
        fs::rename(temporary, target, ec);
        if (ec) return os_error(ec.value());
        return {};
    }
    fs::remove(temporary, ec);
    if (ended.end == desktop::ToolRun::End::timed_out) {
        return fail(fmt::format("{} exited with {} after its time limit of {}", run.what, ended.status,
                                limit_text(run.limit)));
    }
    if (ended.end == desktop::ToolRun::End::finished && run.needs_bytes) return fail("ffmpeg produced an empty proxy");
    return fail(fmt::format("{} exited with {}", run.what, ended.status));
}

}  // namespace

boost::asio::awaitable<Result<void>> run_ffmpeg_into(FfmpegTools& tools, fs::path target, OutputRun run,
                                                     FfmpegArgs args_for) {
    // Every awaited call is made first and awaited by name: g++ 12 may destroy the argument
    // temporaries of a call inside a co_await twice.
    auto preparing = core::await_blocking([&] { return prepare_output(tools, target); });
    const Result<fs::path> temporary = co_await std::move(preparing);
    if (!temporary) co_return fail(temporary.error());
    const auto held = co_await FFMPEG_RUN_LOCK.lock();
    auto running = core::await_blocking([&] { return run_locked(tools, target, *temporary, run, args_for); });
    co_return co_await std::move(running);
}

}  // namespace ruvo::media
