/*
 * Loads libcurl at run time, fills a table of function pointers and starts the library, all on
 * first use. The outcome, success or failure, is kept for the life of the process, so a failed
 * load is not tried again.
 */
#include "core/http/detail/curl_library.hpp"

#include <dlfcn.h>

#include <string>

#include <fmt/format.h>

namespace ruvo::core::http::detail {
namespace {

constexpr const char* curl_soname = "libcurl.so.4";

std::string loader_reason() {
    // dlerror gives null when no error is pending, and a std::string must not be built from null.
    const char* why = dlerror();
    return why ? why : "unknown reason";
}

template <class Function>
bool resolve(void* library, const char* name, Function& slot) {
    slot = reinterpret_cast<Function>(dlsym(library, name));
    return slot != nullptr;
}

Result<CurlLibrary> load() {
    // RTLD_NOW resolves the library's symbols here, so a broken installation fails at this point
    // with a message instead of during a transfer. RTLD_LOCAL keeps its symbols out of later
    // lookups.
    void* library = dlopen(curl_soname, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return fail(fmt::format("The HTTP library ({}) could not be loaded: {}", curl_soname, loader_reason()));
    }
    // Kept loaded for the rest of the process: handles may live until its end.
    CurlLibrary api;
    // The chain stops at the first missing function, so the loader's reason below concerns that
    // one.
    const bool complete = resolve(library, "curl_global_init", api.global_init) &&
                          resolve(library, "curl_easy_init", api.easy_init) &&
                          resolve(library, "curl_easy_setopt", api.easy_setopt) &&
                          resolve(library, "curl_easy_perform", api.easy_perform) &&
                          resolve(library, "curl_easy_getinfo", api.easy_getinfo) &&
                          resolve(library, "curl_easy_reset", api.easy_reset) &&
                          resolve(library, "curl_easy_cleanup", api.easy_cleanup) &&
                          resolve(library, "curl_easy_strerror", api.easy_strerror) &&
                          resolve(library, "curl_slist_append", api.slist_append) &&
                          resolve(library, "curl_slist_free_all", api.slist_free_all);
    if (!complete) return fail(fmt::format("The HTTP library ({}) lacks a function: {}", curl_soname, loader_reason()));
    const CURLcode started = api.global_init(CURL_GLOBAL_DEFAULT);
    if (started != CURLE_OK) {
        return fail(fmt::format("The HTTP library could not start: {}", api.easy_strerror(started)));
    }
    return api;
}

const Result<CurlLibrary>& loaded() {
    // Initialisation of a local static runs once even when threads race here; the others wait for
    // it.
    static const Result<CurlLibrary> library = load();
    return library;
}

}  // namespace

Result<void> curl_ready() {
    if (const auto& library = loaded(); !library) return fail(library.error());
    return {};
}

// Dereferences the result unchecked, hence the need for an earlier success.
const CurlLibrary& curl() { return *loaded(); }

}  // namespace ruvo::core::http::detail
