#pragma once
// The HTTP client of the version catalogue and of artwork on the maker's site.

#include <string>

#include "core/http/client.hpp"

namespace ruvo::versions {

// 20 s for each whole request, redirects and body included; the rest as a default client.
core::http::ClientSettings catalog_client_settings();

// "RUVO/0.19.3 (ruvo.example)": the catalogue and artwork requests name the maker's domain alone.
const std::string& catalog_user_agent();

// Built on first use, shared by every thread after; a default client when building fails.
const core::http::HttpClient& catalog_http_client();

}  // namespace ruvo::versions
