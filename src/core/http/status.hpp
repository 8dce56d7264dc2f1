#pragma once
// Standard reason phrases of HTTP status codes. Errors name the standard phrase, never the
// server's own, so that texts stay the same whatever the server sends.

#include <string>
#include <string_view>

namespace ruvo::core::http {

// "Service Unavailable" for 503; empty for a code without a standard phrase.
std::string_view reason_phrase(int status);

// "503 Service Unavailable", or just "599" for a code without a standard phrase.
std::string status_text(int status);

// "503 Service Unavailable", or "599 <unknown status code>" for a code without a standard
// phrase: the form of texts that always name a phrase.
std::string status_text_or_unknown(int status);

// `text` with the standard phrase added when it is `prefix` and a bare status code ("… error: 500"
// gives "… error: 500 Internal Server Error"); any other text as it is.
std::string with_status_phrase(std::string text, std::string_view prefix);

// "HTTP 404 Not Found for {url}"; "HTTP 599 <unknown status code> for {url}" for a code without
// a standard phrase. The wording of a failed status in game-file downloads.
std::string status_for_url_text(int status, std::string_view url);

}  // namespace ruvo::core::http
