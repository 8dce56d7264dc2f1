#pragma once
// Helpers for the download tests: coroutines run on the real runtime and awaited from the test's
// thread, a launch preparation scope to cancel, an HTTPS fake reached through the endpoints
// record, and what a download left in a folder.

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/runtime_asio.hpp"
#include "launch/basics/preparation_scope.hpp"
#include "support/fake_http_server.hpp"
#include "support/scoped_endpoints.hpp"

namespace ruvo::versions::download_testing {

// Starts `task` on the task workers; the future gives its value.
template <class T>
std::future<T> start_download_task(boost::asio::awaitable<T> task) {
    auto promise = std::make_shared<std::promise<T>>();
    std::future<T> future = promise->get_future();
    core::spawn_awaitable(
        [](boost::asio::awaitable<T> inner, std::shared_ptr<std::promise<T>> out) -> boost::asio::awaitable<void> {
            try {
                out->set_value(co_await std::move(inner));
            } catch (...) {
                out->set_exception(std::current_exception());
            }
        }(std::move(task), promise));
    return future;
}

template <class T>
T run_download_task(boost::asio::awaitable<T> task) {
    return start_download_task(std::move(task)).get();
}

// Moves the preparation generation on; the future is ready once every scope of the old
// generation has ended.
inline std::future<bool> start_preparation_cancel() {
    return start_download_task([]() -> boost::asio::awaitable<bool> {
        co_await launch::cancel_launch_preparation();
        co_return true;
    }());
}

// Names of "*.part-*" files anywhere below `folder`.
inline std::vector<std::string> part_files_below(const std::filesystem::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const auto name = entry.path().filename().string();
        if (name.find(".part-") != std::string::npos) found.push_back(name);
    }
    return found;
}

// An HTTPS fake under a host name of its own, trusted through the test CA.
class HttpsGameFileHost {
public:
    HttpsGameFileHost()
        : server_({.https = true, .hosts = {"files.ruvo.test"}}),
          endpoints_([this](core::http::Endpoints& e) {
              server_.apply_to(e);
              e.mojang_assets = server_.origin();
          }) {}

    test::FakeHttpServer& server() { return server_; }
    std::string url(std::string_view path) const { return server_.url(path); }

private:
    test::FakeHttpServer server_;
    test::ScopedEndpoints endpoints_;
};

}  // namespace ruvo::versions::download_testing
