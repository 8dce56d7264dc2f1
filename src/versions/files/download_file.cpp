/*
 * Repeats one checked download until an attempt succeeds, a cancellation arrives or the attempts
 * run out. The overload taking separate values packs them into an item and calls the other, which
 * refuses an empty URL, creates the destination's folder and spawns the attempt loop as a
 * coroutine of its own. Each pass of the loop hands the blocking transfer to a download thread and
 * awaits its result. Two signals are kept apart: `stop` yields the launch's cancellation error, a
 * cancelled await yields the stopped text.
 */
#include "versions/files/download_file.hpp"

#include <chrono>
#include <system_error>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "core/temp_path_guard.hpp"
#include "versions/files/download_attempt.hpp"
#include "versions/files/download_temp_name.hpp"
#include "versions/files/download_threads.hpp"

namespace ruvo::versions {

namespace download_file_detail {

constexpr int download_attempts = 3;
// Multiplied by the number of the attempt that just failed, so the pause grows: 1 * 400 ms, then 2
// * 400 ms.
constexpr auto pause_per_attempt = std::chrono::milliseconds(400);

Result<void> create_parent_folders(const std::filesystem::path& dest) {
    const auto parent = dest.parent_path();
    // A bare file name such as "a.jar" has an empty parent, so there is no folder to create.
    if (parent.empty()) return {};
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return os_error(ec.value());
    return {};
}

constexpr std::string_view stopped_text = "The download was stopped.";

// True once the awaiting caller has cancelled this download (a fan-out that gave up).
bool stopped_by_caller(const boost::asio::cancellation_state& state) {
    // The state remembers a cancellation, so one that came while a job was running is still seen
    // after the job has returned.
    return state.cancelled() != boost::asio::cancellation_type::none;
}

// False when the pause was cancelled.
boost::asio::awaitable<bool> pause_after_attempt(int attempt) {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, pause_per_attempt * attempt);
    // as_tuple delivers the timer's error as a value; a cancelled wait therefore gives false here
    // instead of an exception.
    auto [error] = co_await timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
    co_return !error;
}

// One attempt, run on a download thread; its temporary file is gone when it returns.
Result<void> guarded_attempt(const core::http::HttpClient& client, const DownloadItem& item,
                             const launch::LaunchStop& stop, std::stop_token abort) {
    // The sweep runs before each attempt, retries included. The new name takes the next counter
    // value, so a retry never writes to the path of the attempt before it.
    remove_dead_counted_temporaries(item.path, download_temp_kind);
    const core::TempPathGuard temporary(download_temp_path(item.path));
    return run_download_attempt(client, item, temporary.path(), stop, std::move(abort));
}

// The attempts, as a coroutine of its own whose awaits never throw: a cancelled await ends
// the call with a text instead, and the caller's own setting stays as it was.
boost::asio::awaitable<Result<void>> run_attempts(core::http::HttpClient client, DownloadItem item,
                                                  launch::LaunchStop stop) {
    // Otherwise a co_await in a cancelled coroutine would throw, and the loop would not reach the
    // checks that turn a cancellation into a result.
    co_await boost::asio::this_coro::throw_if_cancelled(false);
    const boost::asio::cancellation_state cancellation = co_await boost::asio::this_coro::cancellation_state;
    std::string last_error;
    for (int attempt = 1; attempt <= download_attempts; ++attempt) {
        // The launch's signal is looked at before the caller's, so when both are set the launch's
        // error is the one returned.
        if (auto open = launch::check_launch_cancelled(stop); !open) co_return open;
        if (stopped_by_caller(cancellation)) co_return fail(std::string(stopped_text));
        // Every co_await stands in a statement of its own: g++ 12 destroys temporaries twice when
        // one sits in a condition.
        Result<void> outcome = co_await on_download_thread<Result<void>>(
            [&client, &item, &stop](std::stop_token abort) { return guarded_attempt(client, item, stop, std::move(abort)); });
        // A success is returned without looking at the signals again: the file is already in
        // place, and a late cancellation does not turn that into a failure.
        if (outcome) co_return outcome;
        // An attempt cut short by the launch also comes back as a failure; this check reports it
        // as a cancellation and spares the pause and the retry.
        if (auto open = launch::check_launch_cancelled(stop); !open) co_return open;
        last_error = std::move(outcome.error());
        // Leaves before the pause, since no further attempt would follow it.
        if (attempt == download_attempts) break;
        if (stopped_by_caller(cancellation)) co_return fail(std::string(stopped_text));
        const bool paused = co_await pause_after_attempt(attempt);
        if (!paused) co_return fail(std::string(stopped_text));
    }
    // Only the reason of the last attempt is reported; those of earlier attempts were overwritten.
    co_return fail(fmt::format("Download failed after {} attempts ({}): {}", download_attempts, item.path.string(),
                               last_error));
}

}  // namespace download_file_detail

boost::asio::awaitable<Result<void>> download_file_checked(core::http::HttpClient client, DownloadItem item,
                                                           launch::LaunchStop stop) {
    namespace detail = download_file_detail;
    // Checked before the folder is created, so a refused item leaves nothing on disk.
    if (item.url.empty()) co_return fail(fmt::format("Empty URL for: {}", item.path.string()));
    if (auto folders = detail::create_parent_folders(item.path); !folders) co_return folders;
    // Spawned rather than awaited directly, because the throw_if_cancelled setting belongs to the
    // whole chain of awaiting coroutines and would otherwise stay changed for the caller.
    co_return co_await boost::asio::co_spawn(
        co_await boost::asio::this_coro::executor,
        detail::run_attempts(std::move(client), std::move(item), std::move(stop)), boost::asio::use_awaitable);
}

boost::asio::awaitable<Result<void>> download_file_checked(core::http::HttpClient client, std::string url,
                                                           std::filesystem::path dest,
                                                           std::optional<std::string> expected_sha1,
                                                           launch::LaunchStop stop) {
    // `size` keeps its default of 0, so this overload declares no length to check against.
    DownloadItem item{.url = std::move(url), .path = std::move(dest), .sha1 = std::move(expected_sha1)};
    co_return co_await download_file_checked(std::move(client), std::move(item), std::move(stop));
}

}  // namespace ruvo::versions
