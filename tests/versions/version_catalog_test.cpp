// The version catalogue against an HTTPS fake of the maker's API.

#include "versions/catalogue/version_catalog.hpp"

#include <atomic>

#include <gtest/gtest.h>

#include "core/http/user_agent.hpp"
#include "support/fake_http_server.hpp"
#include "support/runtime_task.hpp"
#include "support/scoped_endpoints.hpp"
#include "versions/catalogue/catalog_client.hpp"

namespace ruvo::versions {
namespace {

class VersionCatalog : public ::testing::Test {
protected:
    // Must stay above endpoints: members are built in declaration order, and the function given to
    // endpoints uses this server.
    test::FakeHttpServer server{{.https = true, .hosts = {"api.ruvo.example"}}};
    test::ScopedEndpoints endpoints{[this](core::http::Endpoints& e) {
        server.apply_to(e);
        e.maker_api = server.origin();
    }};
};

// Keys out of order, so that a re-sorted object would show.
constexpr std::string_view catalog_text = R"({"versions":[{"id":"1.21.4","art":"https://minecraft.wiki/a.png"}],"latest":"1.21.4","beta":null})";

// The fetch makes its attempts itself, so the one call accounts for all three requests. The dump
// must equal the sent text byte for byte, which holds only while the keys keep the order they came
// in; sorted keys would put "beta" first.
TEST_F(VersionCatalog, TwoFailedAttemptsThenTheObjectAsItCame) {
    std::atomic<int> calls = 0;
    // The counter goes up before the comparison: requests 1 and 2 get a 503, and request 3 sees
    // the value 3 and gets the catalogue.
    server.route("GET", std::string(version_catalog_path), [&](const test::RecordedRequest&) {
        return ++calls < 3 ? test::FakeResponse{.status = 503} : test::FakeResponse{.body = std::string(catalog_text)};
    });
    const auto catalog = test::run_on_runtime(fetch_minecraft_version_catalog());
    ASSERT_TRUE(catalog) << catalog.error();
    EXPECT_EQ(catalog->dump(), catalog_text);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].headers.get("user-agent"), "RUVO/0.19.3 (ruvo.example)");
    EXPECT_EQ(requests[0].headers.get("accept"), "application/json");
}

// A 200 answer whose JSON is valid but not an object counts as a failed attempt just like a 503,
// hence three requests for one call.
TEST_F(VersionCatalog, ThreeFailedAttemptsGiveTheLastError) {
    server.route("GET", std::string(version_catalog_path), {.body = "[1, 2]"});
    const auto catalog = test::run_on_runtime(fetch_minecraft_version_catalog());
    ASSERT_FALSE(catalog);
    EXPECT_EQ(catalog.error(), "Version catalog is not an object");
    EXPECT_EQ(server.requests().size(), 3u);
}

// Calls request_version_catalog directly, so that each wording is seen without the retrying fetch
// around it. Only the start is compared, because the parser's own words follow "Invalid version
// catalog: ".
TEST_F(VersionCatalog, EachAttemptWordsItsFailure) {
    const std::pair<test::FakeResponse, std::string> cases[] = {
        {{.status = 404}, "Version catalog HTTP 404 Not Found"},
        {{.status = 500, .body = "{}"}, "Version catalog HTTP 500 Internal Server Error"},
        {{.body = "{\"versions\": ["}, "Invalid version catalog: "},
        {{.body = ""}, "Invalid version catalog: "},
        {{.body = "\"text\""}, "Version catalog is not an object"},
    };
    for (const auto& [response, expected] : cases) {
        server.route("GET", std::string(version_catalog_path), response);
        const auto catalog = request_version_catalog(catalog_http_client());
        ASSERT_FALSE(catalog) << expected;
        EXPECT_TRUE(catalog.error().starts_with(expected)) << catalog.error();
    }
    // Overrides the fixture's address for the rest of the test. Nothing is expected to listen on
    // port 1, so this failure comes from the connection and not from a status or a body.
    test::ScopedEndpoints closed([](core::http::Endpoints& e) { e.maker_api = "https://api.ruvo.example:1"; });
    const auto unreachable = request_version_catalog(catalog_http_client());
    ASSERT_FALSE(unreachable);
    EXPECT_TRUE(unreachable.error().starts_with("Version catalog request failed: ")) << unreachable.error();
}

}  // namespace
}  // namespace ruvo::versions
