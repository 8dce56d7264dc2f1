/*
 * Runs the blocking catalogue request from a coroutine and repeats it after a growing pause until
 * one attempt succeeds or the attempts run out.
 */
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/runtime_asio.hpp"
#include "versions/catalogue/catalog_client.hpp"
#include "versions/catalogue/version_catalog.hpp"

namespace ruvo::versions {

namespace version_catalog_command_detail {

// Looks the client up inside the call, so that its first build also happens on the blocking pool.
struct CatalogAttempt {
    Result<nlohmann::ordered_json> operator()() const { return request_version_catalog(catalog_http_client()); }
};

}  // namespace version_catalog_command_detail

boost::asio::awaitable<Result<nlohmann::ordered_json>> fetch_minecraft_version_catalog() {
    Result<nlohmann::ordered_json> outcome = fail("");
    for (int attempt = 1; attempt <= version_catalog_attempts; ++attempt) {
        // The blocking transfer runs on the blocking pool, never on a task worker.
        outcome = co_await core::await_blocking(version_catalog_command_detail::CatalogAttempt{});
        if (outcome || attempt == version_catalog_attempts) break;
        boost::asio::steady_timer pause(co_await boost::asio::this_coro::executor);
        // Waits 400 ms after the first failure and 800 ms after the second; a third leaves the
        // loop above without a pause.
        pause.expires_after(version_catalog_pause * attempt);
        co_await pause.async_wait(boost::asio::use_awaitable);
    }
    co_return outcome;
}

}  // namespace ruvo::versions
