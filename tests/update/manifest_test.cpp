/*
 * Checks how fetch_update_manifest turns an update host's response into a version with optional
 * notes, into nothing, or into an error text. A test sets what the stable or beta address answers
 * on the fake host and then fetches with the flag that picks the channel. The status is judged
 * before the body, 204 meaning no release, and after that the JSON is read. The last tests point
 * the host elsewhere to cover an address that is refused and one that cannot be reached.
 */
#include "update/manifest.hpp"

#include <gtest/gtest.h>

#include "update_fixture.hpp"

namespace ruvo::update {
namespace {

using test::FakeResponse;

class ManifestTest : public test::UpdateHostTest {};

TEST_F(ManifestTest, NoticesReadAsTheirVersionAndNotes) {
    struct Case {
        const char* name;
        FakeResponse response;
        std::optional<UpdateManifest> expected;
    };
    // Missing notes and null notes come out the same. The whole notice carries more fields,
    // indentation and a trailing newline, and none of that disturbs the reading; 203 counts as
    // success like 200.
    const std::vector<Case> cases = {
        {"no release", {.status = 204}, std::nullopt},
        {"notes", {.body = R"({"version":"1.2.0","notes":"Fixes."})"}, UpdateManifest{"1.2.0", "Fixes."}},
        {"no notes", {.body = R"({"version":"1.2.0"})"}, UpdateManifest{"1.2.0", std::nullopt}},
        {"null notes", {.body = R"({"version":"1.2.0","notes":null})"}, UpdateManifest{"1.2.0", std::nullopt}},
        {"the whole notice",
         {.body = test::UpdateHostTest::notice("1.2.0", "https://x/r", "c2ln", std::nullopt).dump(2) + "\n"},
         UpdateManifest{"1.2.0", std::nullopt}},
        {"another 2xx", {.status = 203, .body = R"({"version":"1.2.0"})"}, UpdateManifest{"1.2.0", std::nullopt}},
    };
    for (const auto& c : cases) {
        answer(false, c.response);
        const auto manifest = fetch_update_manifest(false);
        ASSERT_TRUE(manifest) << c.name << ": " << manifest.error();
        EXPECT_EQ(*manifest, c.expected) << c.name;
    }
}

TEST_F(ManifestTest, UnreadableNoticesAndBadStatusesAreErrors) {
    struct Case {
        FakeResponse response;
        std::string error;
    };
    const std::string undecodable = "The response body could not be decoded: ";
    // The 503 has a readable body, yet the status decides. Columns tell where reading stopped: 18
    // is the closing brace of the 18-character notes object, 21 the first letter of trailing, 28
    // the end of the second version key. An array or an empty body fails at column 0.
    const std::vector<Case> cases = {
        {{.status = 503, .body = R"({"version":"1.2.0"})"}, "Update manifest request failed: 503 Service Unavailable"},
        {{.status = 404}, "Update manifest request failed: 404 Not Found"},
        {{.status = 302, .body = "moved"}, "Update manifest request failed: 302 Found"},
        {{.body = R"({"notes":"Fixes."})"}, undecodable + "missing field `version` at line 1 column 18"},
        {{.body = R"({"version":"1.2.0"} trailing)"}, undecodable + "trailing characters at line 1 column 21"},
        {{.body = R"({"version":"1.2.0","version":"1.3.0"})"}, undecodable + "duplicate field `version` at line 1 column 28"},
        {{.body = R"({"version":1})"}, undecodable + "invalid type: integer `1`, expected a string at line 1 column 12"},
        {{.body = R"(["1.2.0"])"}, undecodable + "invalid type: sequence, expected struct UpdateManifest at line 1 column 0"},
        {{.body = ""}, undecodable + "EOF while parsing a value at line 1 column 0"},
    };
    for (const auto& c : cases) {
        answer(false, c.response);
        const auto manifest = fetch_update_manifest(false);
        ASSERT_FALSE(manifest) << c.error;
        EXPECT_EQ(manifest.error(), c.error);
    }
}

TEST_F(ManifestTest, TheArgumentChoosesTheChannel) {
    answer(false, {.body = R"({"version":"1.2.0"})"});
    answer(true, {.body = R"({"version":"1.3.0-beta.1","notes":"Try it."})"});
    // Beta is asked first, so it is the first request below.
    EXPECT_EQ(fetch_update_manifest(true).value(), (UpdateManifest{"1.3.0-beta.1", "Try it."}));
    EXPECT_EQ(fetch_update_manifest(false).value(), (UpdateManifest{"1.2.0", std::nullopt}));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, test::beta_path);
    EXPECT_EQ(requests[1].target, test::stable_path);
    // The shared client's request as it is: no headers of the command's own.
    EXPECT_FALSE(requests[0].headers.contains("Accept"));
}

TEST_F(ManifestTest, TheAnswerAlwaysHoldsBothKeys) {
    // A missing value is written as null and its key stays, so a reader of the record can count on
    // both.
    EXPECT_EQ(json::write_record_compact(UpdateManifest{"1.2.0", std::nullopt}), R"({"version":"1.2.0","notes":null})");
    EXPECT_EQ(json::write_record_compact(UpdateManifest{"1.2.0", "a"}), R"({"version":"1.2.0","notes":"a"})");
}

TEST_F(ManifestTest, TheUpdateHostMustSpeakHttps) {
    test::ScopedEndpoints plain([](core::http::Endpoints& e) { e.update_host = "http://update.ruvo.test"; });
    const auto manifest = fetch_update_manifest(false);
    ASSERT_FALSE(manifest);
    EXPECT_EQ(manifest.error(), "The update channel http://update.ruvo.test/api/update-stable.php is not an https address.");
    // The address is turned down for its scheme before a request goes out.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ManifestTest, AFailedRequestGivesTheClientsText) {
    test::ScopedEndpoints unreachable([](core::http::Endpoints& e) { e.update_host = "https://127.0.0.1:1"; });
    const auto manifest = fetch_update_manifest(false);
    ASSERT_FALSE(manifest);
    EXPECT_FALSE(manifest.error().empty());
    // That prefix belongs to answers with a bad status. Here there was no answer, so the client's
    // own wording, which the test leaves open, must come through without it.
    EXPECT_EQ(manifest.error().find("Update manifest request failed"), std::string::npos) << manifest.error();
}

}  // namespace
}  // namespace ruvo::update
