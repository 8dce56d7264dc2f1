#pragma once
// The launcher's two HTTP clients and their settings.

#include "core/http/client.hpp"
#include "core/result.hpp"

namespace ruvo::core::http {

// 20 s to connect, 45 s for the next piece of a response, no overall limit, up to 32 idle
// connections per host, no delay, at most 10 redirects in a row, no User-Agent.
ClientSettings shared_client_settings();

// 15 s to connect, 180 s overall, no read limit, redirects handed back, its own User-Agent.
ClientSettings download_client_settings();

// The one client for public and maker services, built on first use and shared by every thread.
// Callers borrow it (or copy it, which shares its connections) and never change it.
const HttpClient& shared_http_client();

// A new client for content and server downloads, on every call.
Result<HttpClient> download_http_client();

}  // namespace ruvo::core::http
