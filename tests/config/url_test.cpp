/*
 * Checks that parse_url splits absolute URLs into parts and refuses everything else in its list,
 * and that same_origin and origin_text work on those parts. The origin tests dereference parse
 * results directly, which is fine for literals known to parse.
 */
#include "config/url.hpp"

#include <gtest/gtest.h>

namespace ruvo::config {
namespace {

TEST(ParseUrl, ReadsTheDevelopmentUrl) {
    auto url = parse_url("http://localhost:1420/");
    ASSERT_TRUE(url) << url.error();
    EXPECT_EQ(url->text, "http://localhost:1420/");
    EXPECT_EQ(url->scheme, "http");
    EXPECT_EQ(url->host, "localhost");
    EXPECT_EQ(url->port, 1420);
    EXPECT_EQ(url->path, "/");
}

TEST(ParseUrl, SplitsTheParts) {
    // Scheme and host come back in lower case, while path, query and fragment keep their text. The
    // user name before the @ stays out of the host. A missing port is nullopt rather than the
    // scheme's default, and a URL without "//" puts what follows the colon into the path and
    // leaves the host empty.
    const struct {
        const char* text;
        const char* scheme;
        const char* host;
        std::optional<std::uint16_t> port;
        const char* path;
        const char* query;
        const char* fragment;
    } cases[] = {
        {"HTTPS://User@Example.COM:8443/a/b?x=1#top", "https", "example.com", 8443, "/a/b", "x=1", "top"},
        {"ruvo://localhost", "ruvo", "localhost", std::nullopt, "", "", ""},
        {"http://[::1]:80/", "http", "[::1]", 80, "/", "", ""},
        {"mailto:someone@example.com", "mailto", "", std::nullopt, "someone@example.com", "", ""},
        {"tel:", "tel", "", std::nullopt, "", "", ""},
        {"about:blank", "about", "", std::nullopt, "blank", "", ""},
    };
    for (const auto& c : cases) {
        auto url = parse_url(c.text);
        ASSERT_TRUE(url) << c.text << ": " << url.error();
        EXPECT_EQ(url->scheme, c.scheme) << c.text;
        EXPECT_EQ(url->host, c.host) << c.text;
        EXPECT_EQ(url->port, c.port) << c.text;
        EXPECT_EQ(url->path, c.path) << c.text;
        EXPECT_EQ(url->query, c.query) << c.text;
        EXPECT_EQ(url->fragment, c.fragment) << c.text;
    }
}

TEST(ParseUrl, RefusesWhatIsNotAnAbsoluteUrl) {
    // The list mixes relative references, a scheme starting with a digit, http without a host, a
    // port above 65535 or not numeric, and a space or newline inside the text.
    for (const char* text : {"index.html", "index.html?server-overview=1", "/assets/a.js", "", "1http://x",
                             "http://", "https:///path", "http://host:99999/", "http://host:x/", "http://a b/",
                             "http://host/\n", "null", "://host"}) {
        EXPECT_FALSE(parse_url(text)) << text;
    }
}

TEST(SameOrigin, ComparesSchemeHostAndEffectivePort) {
    const auto origin = *parse_url("http://127.0.0.1:5000");
    EXPECT_TRUE(same_origin(*parse_url("http://127.0.0.1:5000/index.html?x"), origin));
    EXPECT_FALSE(same_origin(*parse_url("http://127.0.0.1:5001/index.html"), origin));
    EXPECT_FALSE(same_origin(*parse_url("https://127.0.0.1:5000/"), origin));
    // An absent port counts as the scheme's default, so https without a port equals 443, and the
    // host's case does not matter.
    EXPECT_TRUE(same_origin(*parse_url("https://example.com:443/"), *parse_url("https://EXAMPLE.com")));
    // A URL without a host has no origin to share, so it does not even match itself.
    EXPECT_FALSE(same_origin(*parse_url("mailto:x"), *parse_url("mailto:x")));
    EXPECT_EQ(origin_text(*parse_url("ruvo://localhost/index.html")), "ruvo://localhost");
    EXPECT_EQ(origin_text(origin), "http://127.0.0.1:5000");
}

}  // namespace
}  // namespace ruvo::config
