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
#include "support/runtime_task.hpp"
#include "launch/basics/preparation_scope.hpp"
#include "support/fake_http_server.hpp"
#include "support/scoped_endpoints.hpp"

namespace ruvo::versions::download_testing {

using test::run_on_runtime;
using test::start_on_runtime;

// Moves the preparation generation on; the future is ready once every scope of the old
// generation has ended.
inline std::future<bool> start_preparation_cancel() {
    return start_on_runtime([]() -> boost::asio::awaitable<bool> {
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
