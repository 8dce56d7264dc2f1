/*
 * Downloads a skin from a checked address and turns it into a head icon. The fetch loop follows
 * redirects itself, passing each new address through the same check before requesting it. A
 * successful body is read back from a temporary file and goes through format detection, size
 * check, decoding and face rendering. The awaitable form runs the same loop on the blocking pool.
 */
#include "skins/skin_image_fetch.hpp"

#include <fmt/format.h>

#include <filesystem>

#include "core/random.hpp"
#include "core/runtime_asio.hpp"
#include "core/temp_path_guard.hpp"
#include "desktop/read_file.hpp"
#include "desktop/image_size.hpp"
#include "desktop/image_sniff.hpp"
#include "skins/skin_head.hpp"
#include "skins/skin_url.hpp"

namespace ruvo::skins {
namespace skin_image_fetch_detail {

bool is_redirect(const core::http::Response& response) {
    const int s = response.status;
    // A redirect status without a location header isn't counted, which is what lets
    // redirect_target dereference that header.
    return (s == 301 || s == 302 || s == 303 || s == 307 || s == 308) && response.headers.contains("location");
}

// Where a redirect points, judged like the address it came from: a texture host must not send
// the download to loopback or the local network.
Result<core::http::Url> redirect_target(const core::http::Url& from, const core::http::Response& response) {
    // A relative location is resolved against the address that sent it, and the resolved form is
    // what gets checked.
    auto next = core::http::parse_url(*response.headers.get("location"), &from);
    if (!next) return fail(std::string(invalid_skin_address_text));
    return validate_skin_url(next->href());
}

constexpr std::string_view unknown_format_text = "The image format could not be determined";

}  // namespace skin_image_fetch_detail

Result<std::string> skin_icon_from_bytes(std::string_view bytes) {
    const auto format = desktop::sniff_image_format(bytes);
    if (!format) return fail(std::string(skin_image_fetch_detail::unknown_format_text));
    // The header first, so an oversized picture is refused before its pixels are allocated.
    const auto size = desktop::read_image_size(bytes, *format);
    if (!size) return fail(size.error());
    // Each side is checked separately: 1024 × 1024 passes, 1025 × 64 doesn't.
    if (size->width > max_skin_side || size->height > max_skin_side) return fail(std::string(skin_image_too_large_text));
    const auto skin = desktop::decode_image(bytes, *format);
    if (!skin) return fail(skin.error());
    return png_data_url(render_skin_head(*skin, head_icon_size));
}

Result<std::string> fetch_skin_image_now(std::string_view address, const core::http::HttpClient& client) {
    using namespace skin_image_fetch_detail;
    auto url = validate_skin_url(address);
    if (!url) return fail(url.error());
    // The body streams to a file of its own, so a host that sends without end costs disk up to
    // the cap, never memory.
    const core::TempPathGuard target(std::filesystem::temp_directory_path() /
                                     fmt::format("ruvo-skin-{}.download", core::random_hex_token()));
    // Redirects are handed back instead of followed by the client; otherwise a new address would
    // be requested before it had been checked.
    const core::http::DownloadOptions options{.target = target.path(),
                                              .max_bytes = max_skin_bytes,
                                              .hand_back_redirects = true,
                                              .too_large_text = std::string(skin_file_too_large_text)};
    for (int redirects = 0;; ++redirects) {
        auto download = client.download(core::http::Request{.url = url->href()}, options);
        if (!download) return fail(download.error());
        const auto& response = download->response;
        if (is_redirect(response)) {
            // With a limit of 10, redirects 0 to 9 are followed and the eleventh one fails, so at
            // most 11 requests are made.
            if (redirects == max_skin_redirects) {
                return fail(fmt::format("Too many redirects: more than {} in a row.", max_skin_redirects));
            }
            url = redirect_target(*url, response);
            if (!url) return fail(url.error());
            continue;
        }
        if (response.status >= 400 && response.status <= 599) return fail(response.error_for_status().error());
        // What remains here, such as a 3xx that isn't a followed redirect, is judged by the body
        // held in the response, not by the target file.
        if (!response.is_success()) return skin_icon_from_bytes(response.body);
        // The read repeats the download's byte cap, so memory use stays bounded by the same limit.
        auto bytes = desktop::read_file_bytes(target.path(), max_skin_bytes);
        if (!bytes) return fail(bytes.error());
        return skin_icon_from_bytes(*bytes);
    }
}

boost::asio::awaitable<Result<std::string>> fetch_skin_image(std::string address, core::http::HttpClient client) {
    // The closure owns the address and the client, so both outlive the caller's copies while the
    // pool works.
    return core::await_blocking([address = std::move(address), client = std::move(client)] {
        return fetch_skin_image_now(address, client);
    });
}

}  // namespace ruvo::skins
