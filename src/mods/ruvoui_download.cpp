/*
 * Fetches the jar into a temporary file with up to three attempts, each run on a download thread
 * while the coroutine waits. Every attempt starts with a stop check, an empty place and a progress
 * event at zero; a failed one is cleaned up and logged, and a pause follows unless it was the
 * last. Cancellation comes back as an error of its own, apart from the text that reports exhausted
 * attempts. The caller picks the temporary name beforehand and owns the file after a success.
 */
#include "mods/ruvoui_download.hpp"

#include <unistd.h>

#include <chrono>
#include <system_error>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "core/dead_temporaries.hpp"
#include "core/unix_time.hpp"
#include "mods/ruvoui_events.hpp"
#include "mods/ruvoui_files.hpp"
#include "mods/ruvoui_transfer.hpp"
#include "versions/files/download_threads.hpp"

namespace ruvo::mods {
namespace ruvoui_download_detail {

// Three attempts mean two pauses, of 400 ms and 800 ms.
constexpr int attempts = 3;
constexpr auto pause_per_attempt = std::chrono::milliseconds(400);

// The attempt on a download thread, held as a named type rather than a lambda across the await.
struct TransferJob {
    // These pointers lead into the frame of the awaiting coroutine, so what they point to must
    // stay put until the await is over.
    core::AppHandle* app;
    const RuvoUiExternalSpec* request;
    const std::filesystem::path* temporary;
    const launch::LaunchStop* stop;
    Result<std::string> operator()(std::stop_token abort) const {
        return run_ruvoui_transfer(*app, *request, *temporary, *stop, std::move(abort));
    }
};

// False when the pause was cancelled.
boost::asio::awaitable<bool> pause_after(int attempt) {
    // Without this, an await in an already cancelled coroutine would throw instead of letting the
    // timer's error report it.
    co_await boost::asio::this_coro::throw_if_cancelled(false);
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, pause_per_attempt * attempt);
    auto [error] = co_await timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
    co_return !error;
}

// Sent before each attempt, so a retry sets the shown progress back to zero.
RuvoUiProgressPayload attempt_start(const RuvoUiExternalSpec& request) {
    return RuvoUiProgressPayload{.phase = RuvoUiPhase::download,
                                 .filename = request.filename,
                                 .version = request.version,
                                 .downloaded = 0,
                                 .total = request.known_size(),
                                 .progress = 0.0F};
}

}  // namespace ruvoui_download_detail

// For "a.jar", process 4711 and millisecond 1700000000000 the name is
// ".a.jar.part-4711-1700000000000". Call it once per download and keep the result, since a later
// call gives another name.
std::filesystem::path ruvoui_temporary_path(const std::filesystem::path& mods_folder, const std::string& filename) {
    return mods_folder / fmt::format(".{}.part-{}-{}", filename, ::getpid(), core::unix_time_ms());
}

void remove_dead_ruvoui_temporaries(const std::filesystem::path& mods_folder, const std::string& filename) {
    // This prefix has to stay in step with the name built by ruvoui_temporary_path, or leftovers
    // are no longer found.
    core::remove_dead_counted_temporaries(mods_folder, fmt::format(".{}.part-", filename));
}

boost::asio::awaitable<Result<RuvoUiDownload>> download_ruvoui_jar(std::shared_ptr<core::AppHandle> app,
                                                                   std::filesystem::path mods_folder,
                                                                   std::filesystem::path temporary,
                                                                   RuvoUiExternalSpec request,
                                                                   launch::LaunchStop stop) {
    namespace detail = ruvoui_download_detail;
    // A cancelled await ends the attempts with a text, never with an exception.
    co_await boost::asio::this_coro::throw_if_cancelled(false);
    std::error_code ec;
    std::filesystem::create_directories(mods_folder, ec);
    // A folder that cannot be made ends the call at once; only transfers are tried again.
    if (ec) co_return os_error(ec.value());
    std::string last_error;
    for (int attempt = 1; attempt <= detail::attempts; ++attempt) {
        if (auto open = launch::check_launch_cancelled(stop); !open) co_return fail(open.error());
        remove_file_quietly(temporary);
        emit_ruvoui_progress(*app, detail::attempt_start(request));
        const detail::TransferJob job{.app = app.get(), .request = &request, .temporary = &temporary, .stop = &stop};
        Result<std::string> outcome = co_await versions::on_download_thread<Result<std::string>>(job);
        if (outcome) co_return RuvoUiDownload{.temporary = temporary, .sha256 = std::move(*outcome)};
        remove_file_quietly(temporary);
        // Asked before the error is logged, so a transfer that broke off because of `stop` ends as
        // a cancellation and not as a failed attempt.
        if (auto open = launch::check_launch_cancelled(stop); !open) co_return fail(open.error());
        last_error = std::move(outcome.error());
        emit_mods_log(*app,
                      fmt::format("Download-Versuch {}/{} fehlgeschlagen: {}", attempt, detail::attempts, last_error));
        if (attempt == detail::attempts) break;
        const bool paused = co_await detail::pause_after(attempt);
        if (!paused) co_return launch::launch_cancelled();
    }
    co_return fail(fmt::format("RuvoUI download failed after {} attempts: {}", detail::attempts, last_error));
}

}  // namespace ruvo::mods
