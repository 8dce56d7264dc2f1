#pragma once
// Internal to the HTTP client. The next request of a redirect, and what keeps it safe: no step
// down from https to http, and no credentials handed to another origin.

#include "core/http/message.hpp"
#include "core/result.hpp"

namespace ruvo::core::http::detail {

// A 301, 302, 303, 307 or 308 response with a Location to go to.
bool is_followable_redirect(const Response& response);

// The request that follows `response` (a followable redirect) to `previous`.
Result<Request> redirected_request(const Request& previous, const Response& response);

}  // namespace ruvo::core::http::detail
