/*
 * Checks what check_for_app_update answers when a faked update host offers a release, offers none
 * or sends something unusable. A test first sets what a channel returns, through offer() for a
 * whole notice or answer() for a raw response, then runs the check with settings that hold the
 * running version and the public key. There are three outcomes: an update, an empty optional when
 * nothing newer is there, and an error text. The recorded requests show which channel was asked,
 * and that a bad key stops the check before the network.
 */
#include <gtest/gtest.h>

#include "update/commands.hpp"
#include "update_fixture.hpp"

namespace ruvo::update {
namespace {

class CheckTest : public test::UpdateHostTest {};

TEST_F(CheckTest, OnlyANewerReleaseIsAnUpdate) {
    struct Case {
        const char* offered;
        const char* running;
        bool newer;
    };
    // The pairs follow semantic versioning. 1.10.0 beats 1.9.9 because parts compare as numbers, a
    // release beats its own rc, and +b2 over +b1 is no update because build metadata does not
    // count.
    for (const auto& [offered, running, newer] : {Case{"1.2.0", "1.0.0", true}, Case{"1.0.0", "1.0.0", false},
                                                  Case{"0.9.0", "1.0.0", false}, Case{"1.0.0", "1.0.0-rc.2", true},
                                                  Case{"1.0.0-rc.1", "1.0.0", false}, Case{"1.0.0+b2", "1.0.0+b1", false},
                                                  Case{"1.10.0", "1.9.9", true}}) {
        offer(false, offered);
        const auto update = check_for_app_update(false, settings(running));
        ASSERT_TRUE(update) << update.error();
        if (newer) EXPECT_EQ(*update, (AppUpdateInfo{offered, "Fixes."})) << offered << " over " << running;
        else EXPECT_EQ(*update, std::nullopt) << offered << " over " << running;
    }
}

TEST_F(CheckTest, NoReleaseAndNoNotes) {
    answer(false, {.status = 204});
    EXPECT_EQ(check_for_app_update(false, settings()).value(), std::nullopt);
    offer(false, "1.1.0", {}, std::nullopt);
    EXPECT_EQ(check_for_app_update(false, settings()).value(), (AppUpdateInfo{"1.1.0", std::nullopt}));
    EXPECT_EQ(json::write_record_compact(AppUpdateInfo{"1.1.0", std::nullopt}), R"({"version":"1.1.0","body":null})");
}

TEST_F(CheckTest, TheArgumentChoosesTheChannelAndTheRequestAsksForJson) {
    // The channels get different answers, so asking the wrong one would show in the result too.
    offer(true, "2.0.0-beta.1");
    answer(false, {.status = 204});
    EXPECT_EQ(check_for_app_update(true, settings())->value().version, "2.0.0-beta.1");
    EXPECT_EQ(check_for_app_update(false, settings()).value(), std::nullopt);
    const auto beta = requests_to(test::beta_path);
    ASSERT_EQ(beta.size(), 1u);
    EXPECT_EQ(beta[0].headers.get("Accept"), "application/json");
    EXPECT_EQ(beta[0].headers.get("User-Agent"), updater_user_agent());
    EXPECT_EQ(requests_to(test::stable_path).size(), 1u);
}

TEST_F(CheckTest, FailuresGiveTheirText) {
    struct Case {
        std::string body;
        int status;
        std::string error;
    };
    const std::string single = R"({"version":"2.0.0","url":"https://x/r","signature":"c2ln"})";
    // Column 68 in the last case is the brace that closes the linux-x86_64 entry, the first point
    // at which signature is known to be missing.
    const std::vector<Case> cases = {
        {"", 503, "Update check failed: 503 Service Unavailable"},
        {R"({"version":"2.0.0","platforms":{"windows-x86_64":{"url":"https://x/r","signature":"c2ln"}}})", 200,
         "The release 2.0.0 has no build for linux-x86_64."},
        {R"({"version":"v2.0.0","url":"https://x/r","signature":"c2ln"})", 200,
         "\"v2.0.0\" is not a semantic version: a version number must be digits."},
        {R"({"version":"2.0.0","platforms":{"linux-x86_64":{"url":"https://x/r"}}})", 200,
         "The response body could not be decoded: missing field `signature` at line 1 column 68"},
    };
    for (const auto& c : cases) {
        answer(false, {.status = c.status, .body = c.body});
        const auto update = check_for_app_update(false, settings());
        ASSERT_FALSE(update) << c.error;
        EXPECT_EQ(update.error(), c.error);
    }
    // A notice that names one build at the top serves every target.
    answer(false, {.body = single});
    EXPECT_EQ(check_for_app_update(false, settings())->value().version, "2.0.0");
}

TEST_F(CheckTest, AnUnusableConfigurationIsReportedBeforeAnyRequest) {
    auto bad_key = settings();
    bad_key.public_key = "not base64";
    EXPECT_EQ(check_for_app_update(false, bad_key).error(), "The updater's public key is not valid base64.");
    // This key decodes as base64, but its AAAA line gives three bytes, too few for a minisign key,
    // so it fails later than the one above.
    bad_key.public_key = test::base64("untrusted comment: x\nAAAA\n");
    EXPECT_EQ(check_for_app_update(false, bad_key).error(), "The public key is not valid.");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(CheckTest, TheConfiguredKeyIsAMinisignPublicKey) {
    // The shipped key, as the configuration holds it: 152 characters of base64.
    EXPECT_EQ(release_public_key.size(), 152u);
    // A malformed key fails the check, so success is enough here; the offered version does not
    // matter.
    offer(false, "1.0.0");
    EXPECT_TRUE(check_for_app_update(false, UpdaterSettings{}));
}

}  // namespace
}  // namespace ruvo::update
