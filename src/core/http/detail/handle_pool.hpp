#pragma once
// Internal to the HTTP client. Reusable libcurl easy handles, kept per origin: each idle handle
// holds on to its open connection, so the number of idle handles of an origin is the number of
// idle pooled connections to it. A handle is used by one transfer at a time; only the pool's
// shelves are shared between threads.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/http/detail/curl_library.hpp"
#include "core/result.hpp"

namespace ruvo::core::http::detail {

class HandlePool {
public:
    class Lease {
    public:
        Lease(HandlePool* pool, std::string origin, CURL* handle)
            : pool_(pool), origin_(std::move(origin)), handle_(handle) {}
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        CURL* get() const { return handle_; }

    private:
        HandlePool* pool_;
        std::string origin_;
        CURL* handle_;
    };

    explicit HandlePool(std::size_t max_idle_per_origin) : max_idle_(max_idle_per_origin) {}
    ~HandlePool();
    HandlePool(const HandlePool&) = delete;
    HandlePool& operator=(const HandlePool&) = delete;

    // An idle handle of the origin, or a new one.
    Result<Lease> lease(const std::string& origin);

private:
    void give_back(const std::string& origin, CURL* handle);

    std::size_t max_idle_;
    std::mutex mutex_;
    std::map<std::string, std::vector<CURL*>> idle_;
};

}  // namespace ruvo::core::http::detail
