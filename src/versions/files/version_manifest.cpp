/*
 * Downloads the version manifest in up to three attempts and hands its bytes to an acceptor.
 * load_version_manifest plugs in a parser that fills a local manifest, while
 * load_version_manifest_bytes takes whatever acceptor its caller supplies. Each attempt runs as
 * one job on a download thread while the coroutine waits, and a body the acceptor refuses counts
 * as a failed attempt just like a network error. The jobs hold plain pointers, so what they point
 * at has to stay in the frame of a coroutine that is suspended until the job ends.
 */
#include <chrono>
#include <string>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "core/http/endpoints.hpp"
#include "core/http/status.hpp"
#include "versions/files/download_threads.hpp"
#include "versions/files/version_loading.hpp"

namespace ruvo::versions {

namespace version_manifest_detail {

constexpr auto manifest_time_limit = std::chrono::seconds(30);
constexpr int manifest_attempts = 3;
// Multiplied by the number of the attempt that just failed: 400 ms after the first, 800 ms after
// the second, and no pause after the third, which is the last.
constexpr auto manifest_pause_step = std::chrono::milliseconds(400);

std::string manifest_url() {
    return core::http::endpoints().mojang_meta + "/mc/game/version_manifest_v2.json";
}

// One GET on a download thread, its body handed to `accept`; the texts say which step failed.
// Worth retrying every time.
Result<void> fetch_manifest_once(const core::http::HttpClient& client, const std::string& url,
                                 const ManifestAccept& accept, std::stop_token cancel) {
    core::http::TransferOptions options;
    options.time_limit = manifest_time_limit;
    options.cancel = std::move(cancel);
    const auto response = client.send(core::http::Request{.url = url}, options);
    if (!response) return fail(fmt::format("Version manifest request failed: {}", response.error()));
    // A status below 400 goes on to the acceptor, which judges by the body alone.
    if (response->status >= 400 && response->status <= 599) {
        return fail(fmt::format("Version manifest server error: {}",
                                core::http::status_for_url_text(response->status, url)));
    }
    if (auto taken = accept(response->body); !taken) return fail(fmt::format("Invalid version manifest: {}", taken.error()));
    return {};
}

// One attempt as a job for a download thread (a named type, so that the coroutine frame that
// holds it has linkage in a unity build too).
struct ManifestAttemptJob {
    // Borrowed from the frame of load_version_manifest_bytes, which keeps all three alive across
    // its retries.
    const core::http::HttpClient* client;
    const std::string* url;
    const ManifestAccept* accept;
    Result<void> operator()(std::stop_token cancel) const {
        return fetch_manifest_once(*client, *url, *accept, std::move(cancel));
    }
};

boost::asio::awaitable<Result<void>> manifest_attempt(const core::http::HttpClient& client, const std::string& url,
                                                      const ManifestAccept& accept) {
    co_return co_await on_download_thread<Result<void>>(ManifestAttemptJob{&client, &url, &accept});
}

boost::asio::awaitable<void> pause_after_manifest_attempt(int attempt) {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, manifest_pause_step * attempt);
    co_await timer.async_wait(boost::asio::use_awaitable);
}

// The plain reading of the bytes (a named type for the same reason as above).
struct ParseInto {
    VersionManifest* manifest;
    Result<void> operator()(std::string_view body) const {
        auto read = read_version_manifest(body);
        // The target is written only after a successful read, so a refused body leaves it
        // untouched for the next attempt.
        if (!read) return fail(std::move(read.error()));
        *manifest = std::move(*read);
        return {};
    }
};

}  // namespace version_manifest_detail

boost::asio::awaitable<Result<void>> load_version_manifest_bytes(core::http::HttpClient client, ManifestAccept accept) {
    namespace detail = version_manifest_detail;
    const std::string url = detail::manifest_url();
    Result<void> taken = fail("");
    // The acceptor can run once per attempt, so it must cope with being called again after it has
    // refused a body.
    for (int attempt = 1; attempt <= detail::manifest_attempts; ++attempt) {
        if (attempt > 1) co_await detail::pause_after_manifest_attempt(attempt - 1);
        taken = co_await detail::manifest_attempt(client, url, accept);
        if (taken) break;
    }
    if (taken) co_return taken;
    co_return fail(fmt::format("Could not load the Minecraft version manifest after {} attempts: {}",
                               detail::manifest_attempts, taken.error()));
}

boost::asio::awaitable<Result<VersionManifest>> load_version_manifest(core::http::HttpClient client) {
    VersionManifest manifest;
    // The parser writes to this local from a download thread; awaiting here keeps it alive and
    // unread until that is over.
    auto taken = co_await load_version_manifest_bytes(std::move(client), version_manifest_detail::ParseInto{&manifest});
    if (!taken) co_return fail(std::move(taken.error()));
    co_return manifest;
}

}  // namespace ruvo::versions
