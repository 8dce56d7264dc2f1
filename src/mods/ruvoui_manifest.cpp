/*
 * Fetches a JSON versions document and keeps the last good one in a single process-wide slot.
 * fetch_ruvoui_manifest_at settles and checks the address, asks the slot for a fresh copy under
 * it, and otherwise runs fetch_document on a download thread. A success replaces the slot; a
 * failure asks it again with the longer age limit before the error is returned. Documents are
 * sorted before they are stored, so cached and fetched answers have the same key order.
 */
#include "mods/ruvoui_manifest.hpp"

#include <chrono>
#include <cstdio>
#include <mutex>

#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include "core/http/clients.hpp"
#include "core/http/endpoints.hpp"
#include "core/http/status.hpp"
#include "core/http/user_agent.hpp"
#include "core/json/json.hpp"
#include "core/text/utf8.hpp"
#include "mods/ruvoui_sources.hpp"
#include "versions/files/download_threads.hpp"

namespace ruvo::mods {
namespace ruvoui_manifest_detail {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Both limits measure the same entry: at 100 s it is fetched again, yet it still serves if that
// request fails.
constexpr auto fresh_for = 90s;
constexpr auto usable_for = 24h;
constexpr auto request_limit = std::chrono::milliseconds(30s);

struct CachedDocument {
    std::string url;
    // Read from a steady clock, so a change of the system time does not alter the entry's age.
    Clock::time_point fetched_at;
    nlohmann::ordered_json document;
};

// One entry for the process; held only to look and to store, never across the request.
struct VersionsCache {
    std::mutex mutex;
    std::optional<CachedDocument> entry;

    std::optional<nlohmann::ordered_json> younger_than(const std::string& url, Clock::duration age,
                                                       Clock::time_point now) {
        std::lock_guard lock(mutex);
        // The limit itself is too old: with an age of 90 s, an entry of 89 s is returned and one
        // of exactly 90 s is not. The caller gets a copy, which stays valid after the lock is
        // released.
        if (!entry || entry->url != url || now - entry->fetched_at >= age) return std::nullopt;
        return entry->document;
    }
    void store(std::string url, nlohmann::ordered_json document, Clock::time_point now) {
        std::lock_guard lock(mutex);
        // Replaces whatever was there, so storing a second address also gives up the fallback for
        // the first.
        entry = CachedDocument{std::move(url), now, std::move(document)};
    }
};

// Never freed, so the mutex stays usable for tasks still running while the process ends.
VersionsCache& versions_cache() {
    static auto* cache = new VersionsCache;
    return *cache;
}

// The keys of every object in ascending byte order, as a sorted map yields them.
nlohmann::ordered_json sorted(const nlohmann::ordered_json& value) {
    // nlohmann::json keeps objects in a std::map, so the conversion sorts at every depth: keys b,
    // a come out as a, b. Arrays keep their order.
    return nlohmann::ordered_json(nlohmann::json(value));
}

Result<nlohmann::ordered_json> fetch_document(const std::string& url, std::stop_token abort) {
    core::http::Request request{.url = url};
    request.headers.set("User-Agent", core::http::public_user_agent());
    request.headers.set("Accept", "application/json");
    const core::http::TransferOptions options{.cancel = std::move(abort), .time_limit = request_limit};
    auto response = core::http::shared_http_client().send(request, options);
    if (!response) return fail(fmt::format("RuvoUI versions network error: {}", response.error()));
    if (!response->is_success()) {
        return fail(fmt::format("RuvoUI versions HTTP {}", core::http::status_text_or_unknown(response->status)));
    }
    auto document = json::read_text<nlohmann::ordered_json>(response->body);
    if (!document) return fail(fmt::format("RuvoUI versions invalid JSON: {}", document.error()));
    // A value that is not an object gets end(), and the test below reads the iterator only after
    // ruling that out. An empty versions array passes.
    const auto versions = document->is_object() ? document->find("versions") : document->end();
    if (!document->is_object() || versions == document->end() || !versions->is_array()) {
        return fail("RuvoUI versions API invalid: missing versions[]");
    }
    return sorted(*document);
}

// Holds only a pointer, so the string must outlive the job; fetch_ruvoui_manifest_at keeps it in
// its coroutine frame across the wait.
struct FetchJob {
    const std::string* url;
    Result<nlohmann::ordered_json> operator()(std::stop_token abort) const {
        return fetch_document(*url, std::move(abort));
    }
};

}  // namespace ruvoui_manifest_detail

// Takes only the host and port from the configured site; the scheme, prefix and path are fixed. A
// port of 8443 adds ":8443" after the host, no port adds nothing.
std::string default_ruvoui_versions_url() {
    auto parsed = core::http::parse_url(core::http::endpoints().maker_site);
    const std::string host = parsed && parsed->host ? parsed->host->serialize() : std::string();
    const std::string port = parsed && parsed->port ? fmt::format(":{}", *parsed->port) : std::string();
    return fmt::format("https://www.{}{}/ruvoui/versions/", host, port);
}

boost::asio::awaitable<Result<nlohmann::ordered_json>> fetch_ruvoui_manifest(std::optional<std::string> url) {
    return fetch_ruvoui_manifest_at(std::move(url), [] { return std::chrono::steady_clock::now(); });
}

boost::asio::awaitable<Result<nlohmann::ordered_json>> fetch_ruvoui_manifest_at(std::optional<std::string> url,
                                                                                 RuvoUiVersionsClock now) {
    namespace detail = ruvoui_manifest_detail;
    // Without this a cancelled coroutine would throw at its next co_await instead of going on to
    // return a Result.
    co_await boost::asio::this_coro::throw_if_cancelled(false);
    // An address of only white space counts as none. The default passes through the same check as
    // a given address.
    const std::string_view given = url ? core::trim_white_space(*url) : std::string_view();
    auto checked = check_ruvoui_versions_url(given.empty() ? default_ruvoui_versions_url() : std::string(given));
    if (!checked) co_return fail(std::move(checked.error()));
    const std::string address = std::move(*checked);
    auto& cache = detail::versions_cache();
    if (auto fresh = cache.younger_than(address, detail::fresh_for, now())) co_return std::move(*fresh);

    const detail::FetchJob job{.url = &address};
    Result<nlohmann::ordered_json> fetched = co_await versions::on_download_thread<Result<nlohmann::ordered_json>>(job);
    if (fetched) {
        cache.store(address, *fetched, now());
        co_return fetched;
    }
    // The clock is read again, so the time spent on the request counts: an entry 10 s short of the
    // limit is too old after a 30 s timeout. Its fetch time is not renewed, so the next call tries
    // the site again.
    if (auto fallback = cache.younger_than(address, detail::usable_for, now())) {
        fmt::print(stderr, "[RuvoUI] Versions-API fehlgeschlagen, nutze Cache: {}\n", fetched.error());
        co_return std::move(*fallback);
    }
    co_return fetched;
}

}  // namespace ruvo::mods
