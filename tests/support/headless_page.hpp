#pragma once
// Talks to a headless shell the way a page's bridge does, over plain HTTP: opens a window's
// one-time address, fetches the bridge for its invoke key, and makes calls.

#include <string>

#include "core/http/client.hpp"

namespace ruvo::test {

struct HeadlessPage {
    core::http::HttpClient http{core::http::ClientSettings{.follow_redirects = std::nullopt}};
    std::string origin;
    std::string cookie;
    std::string key;

    // Opens a one-time window address ("http://127.0.0.1:<port>/__ruvo/…") and loads its bridge.
    static HeadlessPage open(const std::string& address);

    core::http::Response get(const std::string& path, core::http::Headers headers = {}) const;
    // A call as the bridge makes it; `from` is the Origin header (the page's origin).
    core::http::Response call(const std::string& command, std::string body = "{}",
                              std::string content_type = "application/json", core::http::Headers headers = {},
                              std::string from = "") const;
};

}  // namespace ruvo::test
