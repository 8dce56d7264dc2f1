#pragma once
// Internal to the HTTP client. libcurl is loaded when the first request needs it, not when the
// program starts: the libraries it brings along (LDAP, SASL, RTMP, GnuTLS, SSH, for protocols the
// launcher never speaks) cost every start about 16 ms of loading and relocation before `main`,
// ahead of the first screen. Only these calls are used, each through the loaded library.

#include <curl/curl.h>

#include "core/result.hpp"

namespace ruvo::core::http::detail {

struct CurlLibrary {
    CURLcode (*global_init)(long flags) = nullptr;
    CURL* (*easy_init)() = nullptr;
    CURLcode (*easy_setopt)(CURL* handle, CURLoption option, ...) = nullptr;
    CURLcode (*easy_perform)(CURL* handle) = nullptr;
    CURLcode (*easy_getinfo)(CURL* handle, CURLINFO info, ...) = nullptr;
    void (*easy_reset)(CURL* handle) = nullptr;
    void (*easy_cleanup)(CURL* handle) = nullptr;
    const char* (*easy_strerror)(CURLcode code) = nullptr;
    curl_slist* (*slist_append)(curl_slist* list, const char* text) = nullptr;
    void (*slist_free_all)(curl_slist* list) = nullptr;
};

// Loads and starts libcurl once per process (later calls give the first outcome).
Result<void> curl_ready();

// The loaded library: only once curl_ready() has succeeded.
const CurlLibrary& curl();

}  // namespace ruvo::core::http::detail
