/*
 * Fetches the bytes of an artwork address that has already passed validation, blocking until the
 * body is in memory. The host picks the client, and two callbacks of the transfer, one for
 * progress and one for redirects, write into a single record on the stack. Once send has returned,
 * that record decides which wording a failure gets.
 */
#include <fmt/format.h>

#include "core/http/clients.hpp"
#include "core/http/user_agent.hpp"
#include "versions/catalogue/catalog_client.hpp"
#include "versions/catalogue/version_tile.hpp"

namespace ruvo::versions {

namespace artwork_download_detail {

constexpr auto artwork_time_limit = std::chrono::seconds(20);

// What the transfer met, for wording its failure.
struct ArtworkTransfer {
    std::optional<std::string> refused_hop;  // a redirect that led off the allow-list
    bool body_started = false;               // of the response now being read
};

}  // namespace artwork_download_detail

Result<std::string> download_artwork(const ArtworkUrl& url) {
    namespace d = artwork_download_detail;
    const core::http::HttpClient& client =
        is_maker_site_host(url.host) ? catalog_http_client() : core::http::shared_http_client();
    core::http::Request request{.url = url.text};
    request.headers.set("User-Agent", catalog_user_agent());
    request.headers.set("Accept", "image/*,*/*;q=0.8");

    d::ArtworkTransfer seen;
    core::http::TransferOptions options;
    options.max_bytes = max_artwork_bytes;
    options.time_limit = d::artwork_time_limit;
    options.progress = [&seen](const core::http::Progress& progress) { seen.body_started = progress.received > 0; };
    // An allowed host may send the request anywhere; each hop is held to the same rules.
    options.check_redirect = [&seen](const std::string& next) -> Result<void> {
        // A hop brings a new response, so bytes of the redirecting one no longer count: a failure
        // before the next body reads as "request failed", not "download failed".
        seen.body_started = false;
        if (auto allowed = validate_artwork_url(next); !allowed) {
            seen.refused_hop = allowed.error();
            return fail(allowed.error());
        }
        return {};
    };

    auto response = client.send(request, options);
    if (!response) {
        // Tested before the client's own error, so the caller gets the refusal exactly as
        // validate_artwork_url worded it.
        if (seen.refused_hop) return fail(*seen.refused_hop);
        if (core::http::is_body_too_large_error(response.error())) return fail(std::string("Artwork is too large"));
        if (seen.body_started) return fail(fmt::format("Artwork download failed: {}", response.error()));
        return fail(fmt::format("Artwork request failed: {}", response.error()));
    }
    if (auto status = response->error_for_status(); !status) return fail(fmt::format("Artwork HTTP {}", status.error()));
    // A body of exactly 8388608 bytes passes; one byte more is refused.
    if (response->body.size() > max_artwork_bytes) return fail(std::string("Artwork is too large"));
    return std::move(response->body);
}

}  // namespace ruvo::versions
