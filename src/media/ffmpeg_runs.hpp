#pragma once
// The shared rules of the ffmpeg runs that fill the playback cache: the tools, prepared once per
// process; one ffmpeg process at a time; a time limit per kind of run; output written to a
// temporary file beside its target and renamed over it only after a successful run.

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "desktop/video_tools.hpp"

namespace ruvo::media {

inline constexpr const char* ffmpeg_missing_text = "ffmpeg is not installed on this system.";

// How long each kind of run may take before it is killed; a run that hangs would otherwise keep
// the run lock, and with it every later poster and proxy, for good.
struct FfmpegLimits {
    std::chrono::milliseconds poster{60'000};
    std::chrono::milliseconds probe{20'000};
    std::chrono::milliseconds proxy{30 * 60'000};
};

// The ffmpeg tools of the playback code. The first ready() decides, once, whether ffmpeg is
// there; that outcome stays for the process, and every run asks the locator again for the path.
class FfmpegTools {
public:
    using Locator = std::function<std::optional<desktop::VideoTools>()>;
    explicit FfmpegTools(Locator locate, FfmpegLimits limits = {});

    Result<desktop::VideoTools> ready();
    const FfmpegLimits& limits() const { return limits_; }

private:
    Locator locate_;
    FfmpegLimits limits_;
    std::once_flag once_;
    std::optional<std::string> failure_;
};

// The process's tools (the FFMPEG_READY cell): the system's ffmpeg on PATH, nothing fetched.
FfmpegTools& system_ffmpeg_tools();

// Held for the whole of one poster or proxy run.
extern std::mutex FFMPEG_RUN_LOCK;

// The keys of the background jobs that run, so that one file never gets two jobs at once.
class JobsInFlight {
public:
    // True when the key was not there and now is.
    bool try_start(const std::string& key);
    void finish(const std::string& key);
    bool contains(const std::string& key) const;

private:
    mutable std::mutex mutex_;
    std::set<std::string> keys_;
};
extern JobsInFlight MEDIA_JOBS_IN_FLIGHT;

// Everything the playback operations work with.
struct PlaybackContext {
    core::AppHandle& app;
    std::filesystem::path launcher_data_dir;
    FfmpegTools& tools;
};

// "{stem}.tmp.{ext}" beside the target; "out" and "bin" stand in for a missing stem or extension.
std::filesystem::path temporary_output_path(const std::filesystem::path& target);

// Opens the playback cache folder (created first), the file and the file's folder to the pages.
Result<void> allow_playback_file(core::AppHandle& app, const std::filesystem::path& launcher_data_dir,
                                 const std::filesystem::path& file);

// A path as ffmpeg's "file:" input or output, so that no name is ever read as another protocol.
std::string ffmpeg_file_argument(const std::filesystem::path& path);

// How the outcome of one run into the cache is told.
struct OutputRun {
    std::string_view what;           // "ffmpeg poster", "ffmpeg"
    std::chrono::milliseconds limit;
    bool needs_bytes = false;        // an empty output is a failure of its own
};

// Runs ffmpeg with `args_for(temporary path)` under FFMPEG_RUN_LOCK and moves the output to
// `target`. Fails with "{what} spawn failed: …", "{what} exited with {status}" or, for
// `needs_bytes`, "ffmpeg produced an empty proxy".
Result<void> run_ffmpeg_into(FfmpegTools& tools, const std::filesystem::path& target, const OutputRun& run,
                             const std::function<std::vector<std::string>(const std::filesystem::path&)>& args_for);

}  // namespace ruvo::media
