/*
 * Checks the way from a requested URL to the response: the path is cleaned into a key, the key is
 * looked up with fallbacks to a page, and the result gets a type, a policy header for pages and
 * the other headers. The tests climb the same steps, from `asset_key` through `serve_asset` to
 * `answer_asset_request`. They compare bodies with the fixture files on disk, while policy and
 * nonce come from the security settings. An empty table is used for the failures, since with the
 * fixture table an unknown path still ends at the index page.
 */
#include "config/asset_serving.hpp"

#include <gtest/gtest.h>

#include "config/app_config.hpp"
#include "config/fixture_assets.hpp"
#include "config/policy_header.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::config {
namespace {

std::string fixture_file(std::string_view relative) {
    return ruvo::test::TempDir::read(test::fixture_dist() / relative);
}

// Empty parts and "." are dropped, and ".." is kept as an ordinary part: "a//./b/../c" becomes
// "/a/b/../c". Since a parent step is never resolved, such a key matches no plain path in the
// table.
TEST(AssetKey, SplitsOnBothSeparatorsAndKeepsParentSteps) {
    const struct {
        std::string_view path;
        std::string_view key;
    } cases[] = {
        {"index.html", "/index.html"},
        {"assets\\index-MDazzPSE.js", "/assets/index-MDazzPSE.js"},
        {"a//./b/../c", "/a/b/../c"},
        {"", "/"},
        {"/", "/"},
        {"//", "/"},
        {"./.", "/"},
        {"a/", "/a"},
        {"\\\\a\\", "/a"},
        {"..", "/.."},
        {".hidden/x", "/.hidden/x"},
    };
    for (const auto& c : cases) EXPECT_EQ(asset_key(c.path), c.key) << c.path;
}

class ServeAsset : public ::testing::Test {
protected:
    ServeAsset() { security.policy = configured_policy(); }

    // The nonce source always gives 12345, so the tests can look for the exact nonce in pages and
    // headers.
    Result<ServedAsset> serve(std::string_view path) const {
        return serve_asset(table, security, path, [] { return std::uint64_t{12345}; });
    }

    AssetTable table = test::fixture_asset_table();
    SecuritySettings security;
};

// A path without an asset of its own is answered with the index page and not an error.
// "/Index.html" falls back because letter case counts, and "/a/../index.html" because the parent
// step stays in its key.
TEST_F(ServeAsset, AnswersWithFallbacksAndTheRequestedPathsType) {
    const auto index = fixture_file("index.html");
    const struct {
        std::string_view path;
        std::string contents;
        std::string_view type;
    } cases[] = {
        {"", index, "text/html"},
        {"/", index, "text/html"},
        {"//", index, "text/html"},
        {"/assets/", index, "text/html"},
        {"/ModsPage", index, "text/html"},
        {"/Index.html", index, "text/html"},
        {"/a/../index.html", index, "text/html"},
        {"/assets/missing.js", index, "text/html"},  // sniffed as the page it is
        {"%zz", index, "text/html"},
        {"/assets%5Cindex-MDazzPSE.js", fixture_file("assets/index-MDazzPSE.js"), "text/javascript"},
        {"/assets/App-Bd6uZOzM.css", fixture_file("assets/App-Bd6uZOzM.css"), "text/css"},
        {"/assets/blue-CLJDAOS6.png", fixture_file("assets/blue-CLJDAOS6.png"), "image/png"},
        {"/reactive-previews/galaxy.jpg", fixture_file("reactive-previews/galaxy.jpg"), "image/jpeg"},
        {"/audio/woosh1.MP3", fixture_file("audio/woosh1.MP3"), "audio/mpeg"},
        {"/audio/click1.mp3", fixture_file("audio/click1.mp3"), "audio/mpeg"},
        {"/vite.svg", fixture_file("vite.svg"), "image/svg+xml"},
        {"/shell.svg", fixture_file("shell.svg"), "image/svg+xml"},  // XML bytes, but the name decides
        {"/audio/.gitkeep", "\r\n", "text/html"},
        {"/videos/manifest.json", fixture_file("videos/manifest.json"), "application/json"},
        {"/videos/README.md", fixture_file("videos/README.md"), "text/html"},
    };
    for (const auto& c : cases) {
        auto served = serve(c.path);
        ASSERT_TRUE(served) << c.path << ": " << served.error();
        EXPECT_EQ(served->bytes, c.contents) << c.path;
        EXPECT_EQ(served->mime_type, c.type) << c.path;
        // The type alone does not decide on a policy: ".gitkeep" and "README.md" are also served
        // as "text/html" but carry no header, while each answer that is the index page does.
        EXPECT_EQ(served->policy_header.has_value(), c.contents == index) << c.path;
    }
}

TEST_F(ServeAsset, GivesThePageThePolicyWithEveryScriptHash) {
    auto served = serve("/index.html");
    ASSERT_TRUE(served);
    ASSERT_TRUE(served->policy_header);
    const auto& header = *served->policy_header;
    EXPECT_EQ(header.size(), 2589u);
    auto directives = test::parse_policy_header(header);
    EXPECT_EQ(directives.size(), 12u);
    const auto& script = directives.at("script-src");
    // 'self' first, then the 38 global script hashes in table order, which is why hash i stands at
    // i + 1.
    ASSERT_EQ(script.size(), 39u);
    EXPECT_EQ(script.front(), "'self'");
    for (std::size_t i = 0; i < table.global_hashes.size(); ++i) EXPECT_EQ(script[i + 1], table.global_hashes[i].text);
    EXPECT_EQ(directives.at("style-src"), (std::vector<std::string>{"'self'", "'unsafe-inline'"}));
    // The value's length is 6 for 'self' plus 38 times a space and a 53-character hash: 6 + 38 *
    // 54 = 2058. The 11 skips "script-src " itself, and finding no semicolon shows that the
    // directive runs on for the whole stretch.
    const auto script_value = header.substr(header.find("script-src ") + 11, 2058);
    EXPECT_EQ(script_value.find(';'), std::string::npos);
}

TEST_F(ServeAsset, APageWithInlineScriptsGetsItsHashAndNonces) {
    auto served = serve("/pages/inline");  // found as "/pages/inline.html"
    ASSERT_TRUE(served);
    // The placeholder must be gone from the body and the nonce there in its place, because the
    // browser runs such a script only if page and header agree.
    EXPECT_EQ(served->bytes.find(script_nonce_placeholder), std::string::npos);
    EXPECT_NE(served->bytes.find("12345"), std::string::npos);
    const auto script = test::parse_policy_header(*served->policy_header).at("script-src");
    // 'self', one nonce, the 38 global hashes and the page's own inline hash, 41 in all; the nonce
    // comes before the hashes.
    ASSERT_EQ(script.size(), 1u + 1u + 38u + 1u);
    EXPECT_EQ(script[1], "'nonce-12345'");
}

TEST_F(ServeAsset, WithoutAPolicyPagesGoOutUnchanged) {
    // Changes this test's settings only, as each test has its own fixture object. With no policy
    // there is nothing for a nonce to match, so the bytes must equal the file.
    security.policy.reset();
    auto served = serve("/pages/inline.html");
    ASSERT_TRUE(served);
    EXPECT_FALSE(served->policy_header);
    EXPECT_EQ(served->bytes, fixture_file("pages/inline.html"));
}

TEST(ServeAssetFromAnEmptyTable, NamesThePathAfterItsCleanUp) {
    // With no assets the fallback to the index page fails too, which is the way to see the error
    // text. It names the path after percent-decoding and without its outer slashes; an empty path
    // has become "index.html" by then.
    const AssetTable empty{};
    const SecuritySettings security;
    const struct {
        std::string_view path;
        std::string_view text;
    } cases[] = {
        {"/missing/page/", "asset not found: missing/page"},
        {"", "asset not found: index.html"},
        {"/", "asset not found: index.html"},
        {"%2Fx", "asset not found: x"},
        {"/%FFx%4", "asset not found: \xEF\xBF\xBDx%4"},
    };
    // In the last row "%FF" decodes to a byte that is not valid UTF-8 and turns into the
    // replacement character, while the incomplete escape "%4" stays as it was.
    for (const auto& c : cases) {
        auto served = serve_asset(empty, security, c.path);
        ASSERT_FALSE(served) << c.path;
        EXPECT_EQ(served.error(), c.text);
    }
}

std::string header_of(const AssetResponse& response, std::string_view name) {
    for (const auto& [key, value] : response.headers) {
        if (key == name) return value;
    }
    return "<none>";
}

// Derives from `ServeAsset` to reuse its table and its settings with the policy; the tests of the
// base fixture are not run again.
class AnswerAssetRequest : public ServeAsset {
protected:
    AssetResponse answer(std::string_view url) const {
        return answer_asset_request(table, security, "ruvo://localhost", url, "ruvo://localhost");
    }
};

TEST_F(AnswerAssetRequest, IgnoresQueryAndFragmentAndForeignOrigins) {
    const auto index = fixture_file("index.html");
    const struct {
        std::string_view url;
        std::string body;
    } cases[] = {
        {"ruvo://localhost", index},
        {"ruvo://localhost/", index},
        {"ruvo://localhost/index.html?server-overview=1", index},
        {"ruvo://localhost/assets/index-MDazzPSE.js#top", fixture_file("assets/index-MDazzPSE.js")},
        {"ruvo://localhost/assets/index-MDazzPSE.js?v=1#top", fixture_file("assets/index-MDazzPSE.js")},
        {"https://example.com/assets/index-MDazzPSE.js", index},
        {"ruvo://localhost.example/assets/index-MDazzPSE.js", index},
    };
    for (const auto& c : cases) {
        const auto response = answer(c.url);
        EXPECT_EQ(response.status, 200) << c.url;
        EXPECT_EQ(response.body, c.body) << c.url;
        EXPECT_EQ(header_of(response, "Access-Control-Allow-Origin"), "ruvo://localhost");
    }
}

TEST_F(AnswerAssetRequest, SendsThePolicyWithPagesOnly) {
    const auto page = answer("ruvo://localhost/index.html?server-overview=1");
    EXPECT_EQ(header_of(page, "Content-Type"), "text/html");
    EXPECT_EQ(header_of(page, "Content-Security-Policy").size(), 2589u);
    const auto script = answer("ruvo://localhost/assets/index-MDazzPSE.js");
    EXPECT_EQ(header_of(script, "Content-Type"), "text/javascript");
    EXPECT_EQ(header_of(script, "Content-Security-Policy"), "<none>");
}

TEST_F(AnswerAssetRequest, AddsTheConfiguredExtraHeaders) {
    security.extra_headers = HeaderList{{"Cross-Origin-Opener-Policy", "same-origin"}};
    // Asked of an image on purpose: the extra headers go out with other assets too, unlike the
    // policy.
    EXPECT_EQ(header_of(answer("ruvo://localhost/vite.svg"), "Cross-Origin-Opener-Policy"), "same-origin");
}

TEST(AnswerAssetRequestFromAnEmptyTable, FailsWithStatus500AsPlainText) {
    const auto response =
        answer_asset_request(AssetTable{}, SecuritySettings{}, "ruvo://localhost", "ruvo://localhost/x/", "ruvo://localhost");
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.body, "asset not found: x");
    EXPECT_EQ(header_of(response, "Content-Type"), "text/plain");
    // The failure answer carries the origin header as well as the successful ones do.
    EXPECT_EQ(header_of(response, "Access-Control-Allow-Origin"), "ruvo://localhost");
}

}  // namespace
}  // namespace ruvo::config
