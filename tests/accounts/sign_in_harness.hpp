#pragma once
// What the sign-in chain's tests share: running an awaitable on the real runtime, retry waits
// that are recorded instead of slept, and the fake services reached through the endpoints.

#include <chrono>
#include <mutex>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "accounts/minecraft_login.hpp"
#include "core/http/clients.hpp"
#include "core/runtime_asio.hpp"
#include "support/fake_minecraft_services.hpp"
#include "support/scoped_endpoints.hpp"

namespace ruvo::test {

// Runs the awaitable on the task workers and waits for its result.
template <class T>
T run_sign_in_task(boost::asio::awaitable<T> task) {
    auto done = boost::asio::co_spawn(core::runtime_executor(), std::move(task), boost::asio::use_future);
    return done.get();
}

// Retry waits that return at once and remember how long they were asked to be.
class RecordedRetryWaits {
public:
    accounts::RetrySleep sleep() {
        return [this](std::chrono::seconds wait) -> boost::asio::awaitable<void> {
            std::lock_guard lock(mutex_);
            waits_.push_back(wait.count());
            co_return;
        };
    }
    std::vector<long> seconds() const {
        std::lock_guard lock(mutex_);
        return waits_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<long> waits_;
};

// The fake services behind the endpoints record, and the shared client the chain uses.
class SignInServicesTest : public ::testing::Test {
protected:
    explicit SignInServicesTest(FakeServicesOptions options = {}) : services(std::move(options)) {}

    FakeMinecraftServices services;
    ScopedEndpoints endpoints{[this](core::http::Endpoints& e) { services.apply_to(e); }};
    const core::http::HttpClient& client = core::http::shared_http_client();
    RecordedRetryWaits waits;
};

// The request's header names and values in order, without the two every request has.
inline std::vector<std::pair<std::string, std::string>> own_headers(const RecordedRequest& request) {
    std::vector<std::pair<std::string, std::string>> fields;
    for (const auto& [name, value] : request.headers) {
        if (core::http::iequals(name, "Host") || core::http::iequals(name, "Content-Length")) continue;
        fields.emplace_back(name, value);
    }
    return fields;
}

}  // namespace ruvo::test
