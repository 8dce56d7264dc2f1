/*
 * Builds the address of a release channel and sorts its answer into nothing offered, a body to
 * decode, or an error text. The template in the header calls channel_body first and decodes only
 * what that lets through.
 */
#include "update/channel.hpp"

#include <fmt/format.h>

#include "core/http/endpoints.hpp"
#include "core/http/status.hpp"
#include "core/http/url.hpp"
#include "update/updater_settings.hpp"

namespace ruvo::update {

Result<std::string> channel_endpoint(bool beta) {
    const std::string url =
        fmt::format("{}{}", core::http::endpoints().update_host, beta ? beta_channel_path : stable_channel_path);
    const auto parsed = core::http::parse_http_url(url);
    if (!parsed) return fail(parsed.error());
    // Tested while the address is built, so ChannelUpdater::build fails before any request goes
    // out.
    if (parsed->scheme != "https") return fail(fmt::format("The update channel {} is not an https address.", url));
    return url;
}

namespace detail {

// The view points into the response's own body, so the response must outlive it.
Result<std::optional<std::string_view>> channel_body(const Result<core::http::Response>& response,
                                                     std::string_view failure) {
    if (!response) return fail(response.error());
    // Comes before the success test because 204 is a 2xx status too, and its empty body would
    // otherwise go on to the JSON reader.
    if (response->status == 204) return std::nullopt;
    if (!response->is_success()) return fail(fmt::format("{}: {}", failure, core::http::status_text(response->status)));
    return std::string_view(response->body);
}

std::string undecodable_body_text(std::string_view reason) {
    return fmt::format("The response body could not be decoded: {}", reason);
}

}  // namespace detail
}  // namespace ruvo::update
