#pragma once
// Internal to the HTTP client. One request and its response on one libcurl handle, without
// following redirects: options, callbacks, time-outs, size cap, cancellation and error texts.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

#include <curl/curl.h>

#include "core/http/client.hpp"
#include "core/http/endpoints.hpp"
#include "core/http/message.hpp"
#include "core/result.hpp"

namespace ruvo::core::http::detail {

class FileSink;

struct Hop {
    const Request& request;
    std::string origin;  // of request.url, for error texts
    const ClientSettings& settings;
    const Endpoints& endpoints;
    // The overall limit of the request (the client's, or the request's own when shorter), and
    // what is left of it for this hop.
    std::optional<std::chrono::milliseconds> overall_limit;
    std::optional<std::chrono::milliseconds> time_left;
};

struct BodyControl {
    std::optional<std::uint64_t> max_bytes;
    const ProgressFn* progress = nullptr;
    std::stop_token cancel;
    std::stop_token cancel_also;  // either token stops the transfer
    FileSink* file = nullptr;  // receives a 2xx body when set; other bodies stay in memory
    const ResponseStartFn* on_file_response = nullptr;  // told when such a body begins
    const ResponseStartFn* on_head = nullptr;  // told when any response's head has arrived
    const RedirectCheckFn* check_redirect = nullptr;
    bool hand_back_redirects = false;
    std::string_view too_large_text;  // empty: the client's own
    const BodySinkFn* sink = nullptr;  // receives a 2xx body when set (and no file is)
    std::optional<std::chrono::milliseconds> read_timeout;  // in place of the client's
    std::string_view read_timeout_text;  // empty: the client's own

    bool cancelled() const { return cancel.stop_requested() || cancel_also.stop_requested(); }
};

Result<Response> perform(CURL* handle, const Hop& hop, const BodyControl& body);

// "45 s", "0.5 s".
std::string seconds_text(std::chrono::milliseconds duration);

}  // namespace ruvo::core::http::detail
