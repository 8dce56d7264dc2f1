// The asset protocol's scope and its file answers: canonical paths, links that lead out, ranges.

#include <gtest/gtest.h>

#include "page_client.hpp"
#include "shell/asset_scope.hpp"
#include "shell/detail/file_response.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::test {
namespace {

namespace fs = std::filesystem;

// Builds a small tree for each test: an allowed folder, a sibling whose name starts the same way,
// and a secret folder that no test allows. GoogleTest makes a new fixture object per test, so
// nothing allowed in one test carries over to the next.
class AssetScopeTest : public TempDirTest {
protected:
    void SetUp() override {
        temp.write("media/a.png", "png");
        temp.write("media/deep/b.mp4", "mp4");
        temp.write("media2/c.png", "sibling");
        temp.write("secret/accounts.json", "{}");
        // Both links have names under media but resolve into secret, one as a file and one as a
        // folder.
        fs::create_symlink(temp / "secret/accounts.json", temp / "media/link.json");
        fs::create_symlink(temp / "secret", temp / "media/deep/escape");
    }
    shell::AssetScope scope;
};

TEST_F(AssetScopeTest, FoldersAdmitTheirEntriesAndNothingThatResolvesElsewhere) {
    ASSERT_TRUE(scope.allow_directory(temp / "media", false));
    struct Case {
        std::string path;
        bool admitted;
    };
    // The resolved path decides, not the spelling: media/./deep/../a.png comes down to media/a.png
    // and is admitted. The folder itself is not one of its entries, and a missing file is refused
    // too.
    for (const auto& [path, admitted] : std::vector<Case>{
             {"media/a.png", true},
             {"media/./deep/../a.png", true},
             {"media/deep/b.mp4", false},  // not recursive
             {"media2/c.png", false},      // a sibling with the same start
             {"media/link.json", false},   // a link out of the folder
             {"media/missing.png", false},
             {"media", false},
         }) {
        EXPECT_EQ(scope.resolve(temp / path).has_value(), admitted) << path;
    }
    EXPECT_FALSE(scope.resolve("media/a.png"));  // relative
}

TEST_F(AssetScopeTest, RecursiveFoldersAndSingleFiles) {
    ASSERT_TRUE(scope.allow(temp / "media", true));
    // The recursive flag does no harm on a single file.
    ASSERT_TRUE(scope.allow(temp / "media2/c.png", true));
    // The answer is the canonical path, so the expected one is made canonical too, in case the
    // temporary folder is itself reached through a link.
    EXPECT_EQ(scope.resolve(temp / "media/deep/b.mp4"), fs::canonical(temp / "media/deep/b.mp4"));
    // Recursion covers what really lies below media; this path resolves to secret/accounts.json.
    EXPECT_FALSE(scope.resolve(temp / "media/deep/escape/accounts.json"));
    EXPECT_TRUE(scope.resolve(temp / "media2/c.png"));
    EXPECT_FALSE(scope.allow_file("relative/path"));
}

TEST_F(AssetScopeTest, FileAnswersCarryRangesAndNeverActAsPages) {
    // Each digit equals its own offset, so a body shows directly which bytes were sent.
    temp.write("media/video.webm", "0123456789");
    temp.write("media/page.html", "<script>alert(1)</script>");
    ASSERT_TRUE(scope.allow_directory(temp / "media", true));
    struct Case {
        std::string range;
        int status;
        std::string body;
        std::string content_range;
    };
    // The last byte of the 10 is at 9. An open end runs up to 9, -3 means the last three (10 - 3 =
    // 7), and an end of 100 is cut back to 9. A start of 10 lies past the end and gives 416 with
    // the bare size. Several ranges at once are answered with the whole file.
    for (const auto& c : std::vector<Case>{{"", 200, "0123456789", ""},
                                           {"bytes=2-4", 206, "234", "bytes 2-4/10"},
                                           {"bytes=7-", 206, "789", "bytes 7-9/10"},
                                           {"bytes=-3", 206, "789", "bytes 7-9/10"},
                                           {"bytes=5-100", 206, "56789", "bytes 5-9/10"},
                                           {"bytes=10-", 416, "range not satisfiable", "bytes */10"},
                                           {"bytes=1-2,4-5", 200, "0123456789", ""}}) {
        const auto answer = shell::detail::answer_file_request(scope, temp / "media/video.webm", c.range);
        EXPECT_EQ(answer.status, c.status) << c.range;
        EXPECT_EQ(answer.body, c.body) << c.range;
        // Stays empty when the header is absent, so the rows with 200 also check that no
        // Content-Range is sent.
        std::string content_range;
        for (const auto& [name, value] : answer.headers) {
            if (name == "Content-Range") content_range = value;
        }
        EXPECT_EQ(content_range, c.content_range) << c.range;
    }
    const auto page = shell::detail::answer_file_request(scope, temp / "media/page.html", "");
    // HTML goes out as plain bytes, so a browser does not render it or run its script.
    // Content-Type has to be the first header for this check.
    EXPECT_EQ(page.headers.at(0), (std::pair<std::string, std::string>{"Content-Type", "application/octet-stream"}));
    EXPECT_EQ(shell::detail::answer_file_request(scope, temp / "secret/accounts.json", "").status, 403);
}

TEST_F(AssetScopeTest, HeadlessServesAllowedFilesOnly) {
    HeadlessHarness harness;
    // The harness app is given the folder through its own call; the fixture's scope plays no part
    // in this test.
    ASSERT_TRUE(harness.app().allow_asset_path(temp / "media", true));
    const auto page = PageClient::open(harness);
    // Encodes only the slashes, so that the whole file path travels as one segment of the URL.
    const auto encoded = [](const fs::path& path) {
        std::string out;
        for (const char c : path.string()) out += c == '/' ? std::string("%2F") : std::string(1, c);
        return out;
    };
    const auto allowed = page.get("/__ruvo/asset/" + encoded(temp / "media/a.png"));
    EXPECT_EQ(allowed.status, 200);
    EXPECT_EQ(allowed.body, "png");
    EXPECT_EQ(allowed.headers.get("content-type"), "image/png");
    EXPECT_EQ(allowed.headers.get("x-content-type-options"), "nosniff");
    // The link is refused over HTTP as well, although its name lies in the allowed folder.
    EXPECT_EQ(page.get("/__ruvo/asset/" + encoded(temp / "media/link.json")).status, 403);
}

}  // namespace
}  // namespace ruvo::test
