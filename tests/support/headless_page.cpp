/*
 * Opens a window address and keeps what later requests need: the origin, the session cookie and
 * the invoke key. The order matters, since the bridge is fetched with the cookie from the first
 * answer, and the key is read out of the bridge. Transport failures throw, while HTTP error
 * statuses are returned from get and call for the test to check.
 */
#include "support/headless_page.hpp"

#include <regex>
#include <stdexcept>

namespace ruvo::test {

HeadlessPage HeadlessPage::open(const std::string& address) {
    HeadlessPage page;
    page.origin = address.substr(0, address.find("/__ruvo/"));
    auto opened = page.http.get(address);
    // The client follows no redirects, so the 302 itself arrives here together with its cookie.
    if (!opened || opened->status != 302) throw std::runtime_error("the window address did not open");
    const auto set_cookie = opened->headers.get("set-cookie").value_or("");
    // Keeps only the name and value: "a=b; Path=/" becomes "a=b".
    page.cookie = set_cookie.substr(0, set_cookie.find(';'));
    core::http::Headers headers;
    headers.set("Sec-Fetch-Site", "same-origin");
    const auto bridge = page.get("/__ruvo/bridge.js", headers);
    std::smatch match;
    if (!std::regex_search(bridge.body, match, std::regex(R"re("key":"([0-9a-f]+)")re"))) {
        throw std::runtime_error("no invoke key in the bridge");
    }
    page.key = match[1];
    return page;
}

core::http::Response HeadlessPage::get(const std::string& path, core::http::Headers headers) const {
    if (!cookie.empty()) headers.set("Cookie", cookie);
    auto response = http.send({.method = "GET", .url = origin + path, .headers = headers});
    if (!response) throw std::runtime_error(response.error());
    return *response;
}

core::http::Response HeadlessPage::call(const std::string& command, std::string body, std::string content_type,
                                        core::http::Headers headers, std::string from) const {
    headers.set("Cookie", cookie);
    headers.set("Content-Type", content_type);
    headers.set("Origin", from.empty() ? origin : from);
    // A key passed in by the caller wins, so a test can send a wrong one.
    if (!headers.contains("X-Ruvo-Invoke-Key")) headers.set("X-Ruvo-Invoke-Key", key);
    auto response = http.send({.method = "POST", .url = origin + "/__ruvo/ipc/" + command, .headers = headers, .body = std::move(body)});
    if (!response) throw std::runtime_error(response.error());
    return *response;
}

}  // namespace ruvo::test
