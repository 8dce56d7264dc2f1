#pragma once
// One HTTP request and the response it got.

#include <cstdint>
#include <optional>
#include <string>

#include "core/http/headers.hpp"
#include "core/result.hpp"

namespace ruvo::core::http {

struct Request {
    std::string method = "GET";
    std::string url;
    Headers headers;
    std::string body;
};

struct Response {
    int status = 0;
    Headers headers;
    std::string body;
    // The address that gave this response, after any redirects that were followed.
    std::string url;

    bool is_success() const { return status >= 200 && status < 300; }
    // Success for a 2xx status, otherwise the status as text ("503 Service Unavailable").
    Result<void> error_for_status() const;
    // The Content-Length header as a whole decimal number; nothing when it is missing or not one.
    std::optional<std::uint64_t> content_length() const;
};

}  // namespace ruvo::core::http
