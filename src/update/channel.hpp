#pragma once
// The release channels: where each one answers, and how its answer reads.

#include <optional>
#include <string>
#include <string_view>

#include "core/http/message.hpp"
#include "core/json/json.hpp"
#include "core/result.hpp"

namespace ruvo::update {

// The channel's endpoint on the update host: "https://{update host}/api/update-beta.php" for
// beta, the stable path otherwise. An address that does not parse gives the URL parser's text.
// Only https is accepted: the notice itself is not signed, and a forged one could offer an old
// signed release under a new version number.
Result<std::string> channel_endpoint(bool beta);

namespace detail {
// None for 204, the body for another 2xx status, "{failure}: 503 Service Unavailable" otherwise.
Result<std::optional<std::string_view>> channel_body(const Result<core::http::Response>& response,
                                                     std::string_view failure);
std::string undecodable_body_text(std::string_view reason);
}  // namespace detail

// The channel's answer read as a `Notice`: none when no release is offered (204). A failed
// request gives the HTTP client's text, a bad status `failure` with the status.
template <class Notice>
Result<std::optional<Notice>> read_channel_answer(const Result<core::http::Response>& response,
                                                  std::string_view failure) {
    const auto body = detail::channel_body(response, failure);
    if (!body) return fail(body.error());
    if (!*body) return std::nullopt;
    auto notice = json::read_text<Notice>(**body);
    if (!notice) return fail(detail::undecodable_body_text(notice.error()));
    return std::move(*notice);
}

}  // namespace ruvo::update
