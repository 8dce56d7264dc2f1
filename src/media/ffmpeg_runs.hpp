#pragma once
// The shared rules of the ffmpeg runs that fill the playback cache: the tools, prepared once per
// process; one ffmpeg process at a time, the runs admitted in the order they asked; a time limit
// per kind of run; output written to a temporary file beside its target and renamed over it
// only after a successful run.

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/app_handle.hpp"
#include "core/async_lock.hpp"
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

// The ffmpeg tools of the playback code (the FFMPEG_READY cell). The first ready() sets
// KEEP_ONLY_FFMPEG to "1" and decides, once, whether ffmpeg is there; callers that come
// meanwhile wait for that outcome, and it stays for the process, a failure included. Every run
// asks the locator again for the path. ffmpeg comes from the system's program search path:
// nothing is downloaded, so a missing ffmpeg stays missing until the launcher is started again.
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

inline constexpr const char* keep_only_ffmpeg_variable = "KEEP_ONLY_FFMPEG";

// Held for the whole of one poster or proxy run. Runs wait for it suspended, not on a thread of
// the blocking pool, so a long transcode never starves the file work of other screens; they
// are admitted in the order they asked, so a poster waits for the runs before it only.
extern core::AsyncLock FFMPEG_RUN_LOCK;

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

// A key that a job holds in MEDIA_JOBS_IN_FLIGHT: it leaves at finish(), or with the job, also
// with one the runtime dropped unrun.
class HeldJobKey {
public:
    explicit HeldJobKey(std::string key) : key_(std::move(key)) {}
    HeldJobKey(HeldJobKey&& other) noexcept : key_(std::exchange(other.key_, {})) {}
    HeldJobKey(const HeldJobKey&) = delete;
    HeldJobKey& operator=(const HeldJobKey&) = delete;
    ~HeldJobKey() { finish(); }
    void finish() {
        if (!key_.empty()) MEDIA_JOBS_IN_FLIGHT.finish(std::exchange(key_, {}));
    }

private:
    std::string key_;
};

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

using FfmpegArgs = std::function<std::vector<std::string>(const std::filesystem::path&)>;

// Runs ffmpeg with `args_for(temporary path)` under FFMPEG_RUN_LOCK and moves the output to
// `target`. Fails with "{what} spawn failed: …", "{what} exited with {status}" or, for
// `needs_bytes`, "ffmpeg produced an empty proxy". The file work and the run itself take a
// thread of the blocking pool; the wait for the lock takes none.
boost::asio::awaitable<Result<void>> run_ffmpeg_into(FfmpegTools& tools, std::filesystem::path target, OutputRun run,
                                                     FfmpegArgs args_for);

}  // namespace ruvo::media
