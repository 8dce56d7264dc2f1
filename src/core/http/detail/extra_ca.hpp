#pragma once
// Internal to the HTTP client. Adds the certificates of a PEM file to a TLS context's trust
// store, beside the system's certificates that libcurl has already loaded there.

#include <filesystem>

#include "core/result.hpp"

namespace ruvo::core::http::detail {

// `ssl_context` is the OpenSSL SSL_CTX that libcurl hands to its SSL context callback.
Result<void> trust_pem_file(void* ssl_context, const std::filesystem::path& file);

}  // namespace ruvo::core::http::detail
