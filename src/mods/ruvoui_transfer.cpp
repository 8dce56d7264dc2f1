/*
 * Runs one download attempt from start to finish on the calling thread. The HTTP client calls back
 * into a TransferWatch, which sends progress events and remembers how far the attempt got; after a
 * failure those notes decide which error text is returned. The temporary file is created before
 * the request and removed on each failure after that. A successful attempt sends a last event at
 * full progress and returns the digest computed by the client.
 */
#include "mods/ruvoui_transfer.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <optional>

#include <fmt/format.h>

#include "core/http/clients.hpp"
#include "core/http/status.hpp"
#include "core/http/user_agent.hpp"
#include "mods/ruvoui_events.hpp"
#include "mods/ruvoui_files.hpp"

namespace ruvo::mods {
namespace ruvoui_transfer_detail {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto transfer_time_limit = std::chrono::milliseconds(1800s);
constexpr auto progress_interval = 100ms;

// What one attempt learns on the transferring thread.
struct TransferWatch {
    // References, not copies: the app and the request must outlive the watch, which lives on the
    // stack of run_ruvoui_transfer.
    core::AppHandle& app;
    const RuvoUiExternalSpec& request;
    bool body_started = false;
    std::optional<std::string> rejected;
    std::optional<std::uint64_t> total;
    Clock::time_point last_report = Clock::now() - 200ms;  // the first piece is reported at once

    // Marks that a response arrived, which separates "Download interrupted" from "Network error"
    // later. The request's size is used only when the response states no length.
    void started(const core::http::Response& response) {
        body_started = true;
        total = response.content_length();
        if (!total) total = request.known_size();
    }

    void progressed(std::uint64_t received) {
        const auto now = Clock::now();
        // Pieces that arrive within 100 ms of the last report are skipped. Their bytes are not
        // lost to the listener, as the count is a running total and the final event carries the
        // full size.
        if (now - last_report < progress_interval) return;
        last_report = now;
        double fraction = 0.0;
        // Stays at 0 while the total is unknown or zero, which also avoids dividing by zero. With
        // 995 of 1000 bytes the ratio 0.995 is capped to 0.99, so 1.0 is left for the event after
        // success.
        if (total && *total > 0) fraction = std::min(static_cast<double>(received) / static_cast<double>(*total), 0.99);
        emit_ruvoui_progress(app, RuvoUiProgressPayload{.phase = RuvoUiPhase::download,
                                                        .filename = request.filename,
                                                        .version = request.version,
                                                        .downloaded = received,
                                                        .total = total,
                                                        .progress = static_cast<float>(fraction)});
    }
};

}  // namespace ruvoui_transfer_detail

Result<std::string> run_ruvoui_transfer(core::AppHandle& app, const RuvoUiExternalSpec& request,
                                        const std::filesystem::path& temporary, const launch::LaunchStop& stop,
                                        std::stop_token abort) {
    namespace detail = ruvoui_transfer_detail;
    detail::TransferWatch watch{.app = app, .request = request};
    core::http::Request get{.url = request.url};
    get.headers.set("User-Agent", core::http::public_user_agent());
    // The callbacks hold the watch by reference, which works because the download call blocks
    // until the transfer is over. Either stop token can end it, as can the limit of 1800 seconds.
    const core::http::DownloadOptions options{
        .target = temporary,  // the body stays in the hidden file; the installer moves it
        .digest_algorithm = "sha256",
        .progress = [&watch](const core::http::Progress& progress) { watch.progressed(progress.received); },
        .cancel = stop.token(),
        .cancel_also = std::move(abort),
        .time_limit = detail::transfer_time_limit,
        .temporary = temporary,
        .on_response = [&watch](const core::http::Response& response) { watch.started(response); },
        .verify =
            [&watch, &request](const core::http::DownloadResult& result) -> Result<void> {
            // The text is kept in the watch as well, so that the failure branch can return it
            // without the "Download interrupted" prefix.
            if (result.size > 0) return {};
            watch.rejected = fmt::format("Server returned an empty file for {}", request.url);
            return fail(*watch.rejected);
        },
    };
    if (auto created = core::http::create_download_temporary(temporary); !created) return fail(created.error());
    auto result = core::http::shared_http_client().download(get, options);
    if (!result) {
        remove_file_quietly(temporary);
        // The order of these tests matters: a cancelled launch is reported as such, even if it
        // also broke the connection. Only `stop` is asked here, so an end through `abort` gets one
        // of the texts below.
        if (auto open = launch::check_launch_cancelled(stop); !open) return fail(open.error());
        if (watch.rejected) return fail(*watch.rejected);
        if (!watch.body_started) return fail(fmt::format("Network error: {}", result.error()));
        return fail(fmt::format("Download interrupted: {}", result.error()));
    }
    // A completed exchange can still carry an error status such as 404, so the file is removed
    // here too.
    if (!result->response.is_success()) {
        remove_file_quietly(temporary);
        return fail(core::http::status_for_url_text(result->response.status, request.url));
    }
    // With no total from the response or the request, the received size stands in, and the event
    // shows both numbers equal.
    const std::uint64_t total = watch.total.value_or(result->size);
    emit_ruvoui_progress(app, RuvoUiProgressPayload{.phase = RuvoUiPhase::download,
                                                    .filename = request.filename,
                                                    .version = request.version,
                                                    .downloaded = result->size,
                                                    .total = total,
                                                    .progress = 1.0F});
    return std::move(result->digest);
}

}  // namespace ruvo::mods
