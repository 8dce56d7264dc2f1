#pragma once
// Talks to the headless shell the way a page's bridge does, over plain HTTP: opens a window's
// one-time address, fetches the bridge for its invoke key, and makes calls.

#include <string>

#include "core/http/client.hpp"
#include "shell_harness.hpp"

namespace ruvo::test {

struct PageClient {
    core::http::HttpClient http{core::http::ClientSettings{.follow_redirects = std::nullopt}};
    std::string origin;
    std::string cookie;
    std::string key;

    // Opens the window's address and loads its bridge.
    static PageClient open(HeadlessHarness& harness, const std::string& label = "main");

    core::http::Response get(const std::string& path, core::http::Headers headers = {}) const;
    // A call as the bridge makes it; `from` is the Origin header (the page's origin).
    core::http::Response call(const std::string& command, std::string body = "{}",
                              std::string content_type = "application/json", core::http::Headers headers = {},
                              std::string from = "") const;
};

}  // namespace ruvo::test
