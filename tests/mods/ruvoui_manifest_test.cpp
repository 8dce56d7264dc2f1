// The versions list from the maker's site: checked addresses, the short-lived cache, and the
// answers for broken services.

#include "mods/ruvoui_manifest.hpp"

#include <gtest/gtest.h>

#include "ruvoui_error_text.hpp"
#include "support/fake_http_server.hpp"
#include "support/runtime_task.hpp"
#include "support/scoped_endpoints.hpp"

namespace ruvo::mods {
namespace {

// The cases fetch the versions list from a fake HTTPS site that answers for two host names. Each
// fetch runs on the runtime and gives either the parsed document or an error text. Answers are
// remembered by address for the whole process, so the cases count requests to tell memory from
// network. The last case replaces the clock to age an entry without waiting.
class RuvoUiManifest : public ::testing::Test {
protected:
    test::FakeHttpServer site{{.https = true, .hosts = {"ruvo.test", "www.ruvo.test"}}};
    test::ScopedEndpoints endpoints{[this](core::http::Endpoints& e) {
        site.apply_to(e);
        e.maker_site = site.origin();
    }};

    Result<nlohmann::ordered_json> fetch(std::optional<std::string> url) {
        return test::run_on_runtime(fetch_ruvoui_manifest(std::move(url)));
    }
    std::string www(std::string_view path) const {
        return "https://www.ruvo.test:" + std::to_string(site.port()) + std::string(path);
    }
};

TEST_F(RuvoUiManifest, TheDefaultAddressIsFetchedOnceAndAnsweredWithSortedKeys) {
    // The keys are out of order at both levels, so the expected text shows that nested objects are
    // sorted too and that a null is kept.
    site.route("GET", "/ruvoui/versions/", test::FakeResponse{.body = R"({"z":1,"versions":[{"b":2,"a":1}],"a":null})"});
    // A missing address and a blank one both mean the default, so the second round finds the first
    // one's answer.
    for (const std::optional<std::string>& blank : {std::optional<std::string>(), std::optional<std::string>("   ")}) {
        auto document = fetch(blank);
        ASSERT_TRUE(document) << document.error();
        EXPECT_EQ(document->dump(), R"({"a":null,"versions":[{"a":1,"b":2}],"z":1})");
    }
    ASSERT_EQ(site.requests().size(), 1U) << "the second answer came from memory";
    EXPECT_EQ(site.requests()[0].headers.get("accept").value_or(""), "application/json");
    EXPECT_EQ(default_ruvoui_versions_url(), www("/ruvoui/versions/"));
}

TEST_F(RuvoUiManifest, RefusedAddressesAndBrokenAnswersAreTheirOwnErrors) {
    site.route("GET", "/ruvoui-forge/array", test::FakeResponse{.body = "[]"});
    site.route("GET", "/ruvoui-forge/object", test::FakeResponse{.body = R"({"versions":{}})"});
    site.route("GET", "/ruvoui-forge/null", test::FakeResponse{.body = R"({"versions":null})"});
    site.route("GET", "/ruvoui-forge/text", test::FakeResponse{.body = "<html>"});
    site.route("GET", "/ruvoui-forge/down", test::FakeResponse{.status = 500});
    site.route("GET", "/ruvoui-forge/empty", test::FakeResponse{.body = R"({"versions":[]})"});
    // The host in capitals must pass the address check, as host names ignore case.
    const std::string upper = "https://RUVO.TEST:" + std::to_string(site.port());
    // An empty error text stands for success: an empty versions list is valid, while null, an
    // object or a bare array is not.
    const std::pair<std::string, std::string> cases[] = {
        {upper + "/ruvoui-forge/array", "RuvoUI versions API invalid: missing versions[]"},
        {upper + "/ruvoui-forge/object", "RuvoUI versions API invalid: missing versions[]"},
        {upper + "/ruvoui-forge/null", "RuvoUI versions API invalid: missing versions[]"},
        {upper + "/ruvoui-forge/down", "RuvoUI versions HTTP 500 Internal Server Error"},
        {upper + "/ruvoui-forge/empty", ""},
        {"http://ruvo.test/ruvoui/versions/", "RuvoUI URL must be HTTPS"},
        {upper + "/other/versions/", "RuvoUI versions URL path is not allowed"},
    };
    for (const auto& [url, error] : cases) EXPECT_EQ(ruvoui_test::error_text(fetch(url)), error) << url;
    // What follows the colon is the JSON parser's own wording, so the start alone is compared.
    EXPECT_TRUE(ruvoui_test::error_text(fetch(upper + "/ruvoui-forge/text")).starts_with("RuvoUI versions invalid JSON: "));
    // Five of the seven table addresses reach the site, and the broken JSON adds the sixth
    // request.
    EXPECT_EQ(site.requests().size(), 5U + 1U) << "refused addresses make no request";
}

TEST_F(RuvoUiManifest, TheCacheIsFreshFor90SecondsAndAFallbackForADay) {
    using namespace std::chrono_literals;
    // A start far from the real clock, so no earlier test's entry is young on this one.
    auto now = std::chrono::steady_clock::now() + 1000h;
    // The clock reads the variable by reference, so each later addition to it ages the entry.
    const RuvoUiVersionsClock clock = [&now] { return now; };
    const auto at = [&](std::string path) {
        return test::run_on_runtime(fetch_ruvoui_manifest_at(www(path), clock));
    };
    site.route("GET", "/ruvoui/clock/", test::FakeResponse{.body = R"({"versions":[1]})"});
    ASSERT_TRUE(at("/ruvoui/clock/"));
    now += 89s;
    ASSERT_TRUE(at("/ruvoui/clock/"));
    EXPECT_EQ(site.requests().size(), 1U);
    // The entry is now 100 s old, past the 90 s limit, so it is fetched again and its age restarts
    // here.
    now += 11s;
    ASSERT_TRUE(at("/ruvoui/clock/"));
    EXPECT_EQ(site.requests().size(), 2U);

    site.route("GET", "/ruvoui/clock/", test::FakeResponse{.status = 500});
    // The entry is stale but under a day old, so the failed fetch falls back to it and logs one
    // line.
    now += 23h;
    testing::internal::CaptureStderr();
    auto fallback = at("/ruvoui/clock/");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[RuvoUI] Versions-API fehlgeschlagen, nutze Cache: RuvoUI versions HTTP 500 Internal Server Error\n");
    ASSERT_TRUE(fallback) << fallback.error();
    EXPECT_EQ(fallback->dump(), R"({"versions":[1]})");

    // This makes exactly 24 h since the last good fetch. Had the fallback renewed the entry, it
    // would be one hour old and still be served.
    now += 1h;
    EXPECT_EQ(ruvoui_test::error_text(at("/ruvoui/clock/")), "RuvoUI versions HTTP 500 Internal Server Error")
        << "a day old is too old";
    EXPECT_EQ(ruvoui_test::error_text(at("/ruvoui/other/")), "RuvoUI versions HTTP 404 Not Found")
        << "another address has no fallback";
}

}  // namespace
}  // namespace ruvo::mods
