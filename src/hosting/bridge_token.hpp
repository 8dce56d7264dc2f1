#pragma once
// The secret the in-game mod must show on the bridge routes. It is made on first use, kept in
// memory only and changes with every run, so a transfer file of an earlier run opens nothing.

#include <string>

#include "core/http/headers.hpp"

namespace ruvo::hosting {

// 64 lower-case hex digits; the same text for the whole process.
const std::string& bridge_token();

// No Origin at all (a browser page never gets in), Host exactly "127.0.0.1:{receiver port}",
// and "Bearer {token}" compared over every byte so timing tells nothing about the token.
bool check_bridge_request_auth(const core::http::Headers& headers);

}  // namespace ruvo::hosting
