/*
 * Checks how URLs are parsed, written back out and resolved against a base, using tables of input
 * and expected text. The tables follow the way browsers read URLs, so many spellings of a host or
 * path must end in a single form. Refused input comes back as an error value with a fixed prefix
 * and not as a guess. The last test covers the http variant, which also gives host, port and
 * origin separately. The tests share no state, and most go through the serialised href, so a fault
 * in either parsing or writing shows up there.
 */
#include "core/http/url.hpp"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ruvo::core::http {
namespace {

using ::testing::StartsWith;

// Turns a refusal into text that no href can equal, so a table row that is wrongly refused fails
// with the reason shown.
std::string href_of(std::string_view input) {
    auto url = parse_url(input);
    return url ? url->href() : "(refused) " + url.error();
}

TEST(Url, SerialisesHostsAsBrowsersRead) {
    const std::pair<std::string, std::string> cases[] = {
        {"HTTPS://EXAMPLE.com/A", "https://example.com/A"},
        // IPv4 in one to four parts, decimal, octal and hexadecimal
        {"https://2130706433/", "https://127.0.0.1/"},
        {"https://0x7f.1/", "https://127.0.0.1/"},
        {"https://0177.0.0.1/", "https://127.0.0.1/"},
        {"https://127.1/", "https://127.0.0.1/"},
        {"https://0X7F.0.0.0x1/", "https://127.0.0.1/"},
        {"https://192.168.0x1.1./", "https://192.168.1.1/"},
        {"https://0x/", "https://0.0.0.0/"},
        {"https://4294967295/", "https://255.255.255.255/"},
        {"https://foo.0xg/", "https://foo.0xg/"},
        {"https://1.2.example/", "https://1.2.example/"},
        // IPv6
        {"https://[::ffff:127.0.0.1]/", "https://[::ffff:7f00:1]/"},
        {"https://[0:0:0:0:0:0:0:1]:443/", "https://[::1]/"},
        {"https://[1:0:0:2:0:0:0:3]/", "https://[1:0:0:2::3]/"},
        {"https://[FE80::1]/", "https://[fe80::1]/"},
        {"https://[::]/", "https://[::]/"},
        {"https://[1::]/", "https://[1::]/"},
        // names mapped to ASCII, percent-encoded names decoded first
        {"https://B\xC3\xBC" "cher.example/", "https://xn--bcher-kva.example/"},
        {"https://\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x97.0.0.1/", "https://127.0.0.1/"},
        {"https://%6c%6FCALhost/", "https://localhost/"},
        // ports, credentials, paths, queries and fragments
        {"https://example.com:443/", "https://example.com/"},
        {"http://example.com:0080/", "http://example.com/"},
        {"https://example.com:8080", "https://example.com:8080/"},
        {"https://user:pw@host/", "https://user:pw@host/"},
        {"https:///example.com//x", "https://example.com//x"},
        {"https:\\\\example.com\\a\\b", "https://example.com/a/b"},
        {"https://example.com/a/./b/../c/%2e%2E/d", "https://example.com/a/d"},
        {"https://example.com/a/..", "https://example.com/"},
        {"https://example.com/a b?c d'#e f", "https://example.com/a%20b?c%20d%27#e%20f"},
        {"  https://exa\tmple.com/\n ", "https://example.com/"},
        // other schemes
        {"data:image/png;base64,AAA=", "data:image/png;base64,AAA="},
        {"file:///etc/passwd", "file:///etc/passwd"},
        {"file://localhost/etc", "file:///etc"},
        {"Foo://HoSt/x", "foo://HoSt/x"},
        {"mailto:A@B", "mailto:A@B"},
    };
    for (const auto& [input, href] : cases) EXPECT_EQ(href_of(input), href) << input;
}

TEST(Url, RefusesWhatNoBrowserWouldRead) {
    // Several rows lie one step past a limit: 256 does not fit a byte, 4294967296 and 0x100000000
    // are both 2^32, and 99999 is over the highest port, 65535. "09" starts as octal but has a 9.
    // "exa%20mple" is refused because the name is decoded before it is checked. Seven IPv6 groups
    // are too few, and eight leave nothing for "::" to stand for.
    for (const char* input : {"", "not a url", "//example.com/", "https://", "https://:443/", "http://@/",
                              "https://256.0.0.1/", "https://1.2.3.4.5/", "https://4294967296/",
                              "https://1.2.3.09/", "https://0x100000000/", "https://example.com:99999/",
                              "https://example.com:8o/", "https://ex ample.com/", "https://exa%20mple.com/",
                              "https://a<b/", "https://[::1/", "https://[1::2::3]/", "https://[::1:2:3:4:5:6:7:8]/",
                              "https://[1:2:3:4:5:6:7]/", "https://[fe80::1%25eth0]/", "https://[::127.0.0.01]/",
                              "https://[::1.2.3]/", "https://\xFF.example/"}) {
        auto url = parse_url(input);
        // The streamed part is evaluated only when the assertion fails, that is when a URL was
        // read, so the href is there to print.
        ASSERT_FALSE(url) << input << " read as " << url->href();
        EXPECT_THAT(url.error(), StartsWith("Invalid URL: ")) << input;
    }
}

TEST(Url, ResolvesReferencesAgainstABase) {
    // The base has a path, a query and a fragment so that each row shows which of them survive.
    // "d" replaces the last segment and drops the query, "#g" keeps both path and query, and an
    // empty reference loses only the fragment. Extra ".." steps stop at the root. "https:x" has
    // the base's scheme and no slashes, so it counts as relative.
    const std::string base = "https://a.example/b/c?q#f";
    const std::pair<std::string, std::string> cases[] = {
        {"d", "https://a.example/b/d"},
        {"../d", "https://a.example/d"},
        {"../../../../d", "https://a.example/d"},
        {"/d?x", "https://a.example/d?x"},
        {"//Other.example/x", "https://other.example/x"},
        {"\\\\other.example", "https://other.example/"},
        {"?z", "https://a.example/b/c?z"},
        {"#g", "https://a.example/b/c?q#g"},
        {"", "https://a.example/b/c?q"},
        {".", "https://a.example/b/"},
        {"https:x", "https://a.example/b/x"},
        {"https://2130706433/", "https://127.0.0.1/"},
        {"http://h.example", "http://h.example/"},
    };
    for (const auto& [reference, expected] : cases) {
        EXPECT_EQ(resolve_url(base, reference).value_or("(refused)"), expected) << reference;
    }
    // A data URL has no path segments to resolve against, so a relative name fails and only a
    // fragment can be added.
    EXPECT_FALSE(resolve_url("data:text/plain,x", "y"));
    EXPECT_EQ(resolve_url("data:text/plain,x", "#y").value_or(""), "data:text/plain,x#y");
}

TEST(Url, HttpUrlsCarryTheSerialisedHostAndPort) {
    auto url = parse_http_url("HTTPS://0x7f.1:8443/a/../b");
    ASSERT_TRUE(url) << url.error();
    EXPECT_EQ(url->host, "127.0.0.1");
    EXPECT_EQ(url->port, 8443);
    EXPECT_EQ(url->href, "https://127.0.0.1:8443/b");
    EXPECT_EQ(url->origin(), "https://127.0.0.1:8443");
    // Unlike the href, the origin always states the port, so the default 80 appears here.
    EXPECT_EQ(parse_http_url("http://[::1]/").value().origin(), "http://[::1]:80");
}

}  // namespace
}  // namespace ruvo::core::http
