/*
 * Checks how a player's own profile is read, cleaned up and fetched. The reader tests pin exact
 * messages with line and column, because a failed fetch passes them on behind its own prefix. The
 * texture tests cover the step that rewrites addresses and model names after reading. The fixture
 * tests then run the whole path on fake services, from the request with its bearer token to the
 * normalized profile or the error text.
 */
#include "accounts/minecraft_profile.hpp"

#include <string>

#include <gtest/gtest.h>

#include "accounts/sign_in_harness.hpp"

namespace ruvo::accounts {
namespace {

using test::fake_routes::minecraft_profile;

// Three levels, for example, give [[[]]], which is valid JSON with nothing inside.
std::string profile_nested_arrays(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// A record may be an object or an array whose elements are taken by position. An array may end
// after the name, but one element is too few and a fifth counts as trailing. Columns start at 1
// and point at the place of failure: in ["abc"] that is the closing bracket, column 7. Leaving
// skins out is fine, while an explicit null is an error.
TEST(OwnProfileReader, RecordsAndTheirMessages) {
    struct Row {
        std::string text;
        std::string error;  // empty: reads
    };
    const Row rows[] = {
        {R"({"id":"abc","name":"P"})", ""},
        {R"(["abc","Player1"])", ""},
        {R"(["abc"])", "invalid length 1, expected struct OwnProfile with 4 elements at line 1 column 7"},
        {R"(["abc","P",[],[],5])", "trailing characters at line 1 column 18"},
        {R"({"id":"abc","name":"P","skins":null})", "invalid type: null, expected a sequence at line 1 column 35"},
        {R"({"id":"abc"})", "missing field `name` at line 1 column 12"},
        {R"({"id":"a","id":"b","name":"P"})", "duplicate field `id` at line 1 column 14"},
        {R"({"id":"abc","name":"P","capes":[{"id":"c","state":"x","url":"u","alias":null}]})",
         "invalid type: null, expected a string at line 1 column 76"},
        {R"({"id":"abc","name":"P","skins":[{"id":"s","state":"x","url":"u"}]})",
         "missing field `variant` at line 1 column 64"},
        {R"({"id":"abc","name":"P","skins":[["s","x"]]})",
         "invalid length 2, expected struct OwnedSkin with 4 elements at line 1 column 41"},
        {"5", "invalid type: integer `5`, expected struct OwnProfile at line 1 column 1"},
        {"", "EOF while parsing a value at line 1 column 0"},
    };
    for (const auto& row : rows) {
        const auto profile = read_own_profile(row.text);
        if (row.error.empty()) {
            // The text after << is evaluated only if the check fails, so error() is not asked of a
            // profile that was read.
            EXPECT_TRUE(profile) << row.text << ": " << profile.error();
        } else {
            // ASSERT stops the test here, since the next line needs an error to compare.
            ASSERT_FALSE(profile) << row.text;
            EXPECT_EQ(profile.error(), row.error) << row.text;
        }
    }
}

// Unknown keys are skipped whatever they hold, and the unknown x may even appear twice, unlike a
// known key such as id. A skin has no alias field, so its alias is skipped as well. A cape without
// an alias gets an empty one, and missing lists read as empty.
TEST(OwnProfileReader, UnknownKeysAtEveryLevelAndMissingListsAndAlias) {
    const auto profile = read_own_profile(
        R"({"x":{"deep":[1,{"y":null}]},"id":"abc","name":"P","skins":[{"id":"s","state":"ACTIVE","url":"u",)"
        R"("variant":"SLIM","alias":"ALEX","id2":[]}],"capes":[{"id":"c","state":"a","url":"v","extra":1}],"x":2})");
    ASSERT_TRUE(profile) << profile.error();
    EXPECT_EQ(profile->skins, (std::vector<OwnedSkin>{{"s", "ACTIVE", "u", "SLIM"}}));
    EXPECT_EQ(profile->capes, (std::vector<OwnedCape>{{"c", "a", "v", ""}}));
    const auto bare = read_own_profile(R"({"id":"abc","name":"P"})");
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->skins.empty());
    EXPECT_TRUE(bare->capes.empty());
    // The JSON gives name before id while the struct holds id first, so this also shows that
    // object fields are matched by key and not by position.
    EXPECT_EQ(read_username_lookup(R"({"name":"Notch","id":"069a79f444e94726a5befca90e38aaf5"})"),
              (UsernameLookup{"069a79f444e94726a5befca90e38aaf5", "Notch"}));
    EXPECT_EQ(read_username_lookup(R"(["x"])").error(),
              "invalid length 1, expected struct UsernameLookup with 2 elements at line 1 column 5");
}

// Skipped values count towards the depth too, so deep nesting under an unknown key cannot get past
// the limit. With the record as level 1, 126 arrays make 127 levels and read; 127 arrays make 128
// and fail.
TEST(OwnProfileReader, TheDepthLimitCountsSkippedValues) {
    // The record itself is the first level, so a skipped value may open 126 more.
    const auto at_limit = R"({"id":"a","name":"P","x":)" + profile_nested_arrays(126) + "}";
    EXPECT_TRUE(read_own_profile(at_limit)) << read_own_profile(at_limit).error();
    const auto beyond = read_own_profile(R"({"id":"a","name":"P","x":)" + profile_nested_arrays(127) + "}");
    ASSERT_FALSE(beyond);
    EXPECT_TRUE(beyond.error().starts_with("recursion limit exceeded at line 1 column ")) << beyond.error();
}

TEST(ProfileTextures, UpgradeTheFirstPlainSchemeAndLowerCaseModels) {
    OwnProfile profile{.id = "Id", .name = "Name",
                       .skins = {{"1", "ACTIVE", "http://host/a?u=http://other", "SLIM"},
                                 {"2", "x", "HTTP://host/b", "Classic"},
                                 {"3", "x", "https://host/c", "Slim"}},
                       .capes = {{"c", "ACTIVE", "http://host/cape", "MIGRATOR"}}};
    normalize_profile_textures(profile);
    EXPECT_EQ(profile.skins[0].url, "https://host/a?u=http://other");
    EXPECT_EQ(profile.skins[0].variant, "slim");
    EXPECT_EQ(profile.skins[1].url, "HTTP://host/b");
    EXPECT_EQ(profile.skins[1].variant, "classic");
    EXPECT_EQ(profile.skins[2].url, "https://host/c");
    EXPECT_EQ(profile.skins[2].variant, "slim");
    EXPECT_EQ(profile.skins[0].state, "ACTIVE");
    EXPECT_EQ(profile.capes[0].url, "https://host/cape");
    EXPECT_EQ(profile.capes[0].alias, "MIGRATOR");
    EXPECT_EQ(profile.name, "Name");
}

// The same rule on the helper alone, with an empty address passing through unchanged.
TEST(ProfileTextures, OnlyTheFirstHttpIsUpgraded) {
    const std::pair<std::string, std::string> cases[] = {
        {"http://textures.minecraft.net/texture/a", "https://textures.minecraft.net/texture/a"},
        {"https://textures.minecraft.net/texture/a", "https://textures.minecraft.net/texture/a"},
        {"http://a/http://b", "https://a/http://b"},
        {"", ""},
    };
    for (const auto& [url, upgraded] : cases) EXPECT_EQ(https_texture_url(url), upgraded);
}

class ProfileFetchOnFake : public test::SignInServicesTest {
protected:
    // Runs the fetch to its end and hands back the result. The default token is the one the header
    // check below expects to see in the request.
    Result<OwnProfile> fetch(std::string token = "mc-access-token-1") {
        return test::run_sign_in_task(fetch_minecraft_profile(client, std::move(token)));
    }
};

// No answer is queued, so the fake serves the profile of its own account, and the checks on
// address and variant show that fetching includes the normalizing step.
TEST_F(ProfileFetchOnFake, ReadsAndNormalizesTheDefaultProfile) {
    const auto profile = fetch();
    ASSERT_TRUE(profile) << profile.error();
    EXPECT_EQ(profile->id, services.account().profile_id);
    ASSERT_EQ(profile->skins.size(), 1u);
    EXPECT_TRUE(profile->skins[0].url.starts_with("https://textures.minecraft.net/texture/"));
    EXPECT_EQ(profile->skins[0].variant, "classic");
    const auto sent = services.journal(minecraft_profile);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(test::own_headers(sent[0].request),
              (std::vector<std::pair<std::string, std::string>>{{"Authorization", "Bearer mc-access-token-1"}}));
}

// A failing status is reported by number and reason alone: the body "denied" does not appear in
// the message. 599 has no reason phrase and gets a placeholder. A 200 answer that cannot be read
// carries the reader's message, column included.
TEST_F(ProfileFetchOnFake, FailuresNameTheStatusOrTheReadersMessage) {
    const std::pair<test::FakeResponse, std::string> rows[] = {
        {{.status = 401, .body = "denied"}, "Could not load profile: 401 Unauthorized"},
        {{.status = 404}, "Could not load profile: 404 Not Found"},
        {{.status = 429, .body = "x"}, "Could not load profile: 429 Too Many Requests"},
        {{.status = 599}, "Could not load profile: 599 <unknown status code>"},
        {{.status = 200, .body = ""}, "Invalid profile: EOF while parsing a value at line 1 column 0"},
        {{.status = 200, .body = R"(["abc"])"},
         "Invalid profile: invalid length 1, expected struct OwnProfile with 4 elements at line 1 column 7"},
    };
    for (const auto& [answer, message] : rows) {
        services.push(minecraft_profile, answer);
        EXPECT_EQ(fetch().error(), message);
    }
}

// The byte ff cannot occur in UTF-8. It is replaced by U+FFFD, whose encoding is ef bf bd, so one
// bad byte in a name does not cost the whole profile.
TEST_F(ProfileFetchOnFake, InvalidUtf8InAStringReadsAsReplacement) {
    services.push(minecraft_profile, {.status = 200, .body = "{\"id\":\"abc\",\"name\":\"P\xff\"}"});
    const auto profile = fetch();
    ASSERT_TRUE(profile) << profile.error();
    EXPECT_EQ(profile->name, "P\xef\xbf\xbd");
    // The array form is accepted over the network as well, and normalizing copes with a profile
    // that has no skins or capes.
    services.push(minecraft_profile, {.status = 200, .body = R"(["abc","Player1"])"});
    EXPECT_EQ(fetch(), (OwnProfile{.id = "abc", .name = "Player1"}));
}

}  // namespace
}  // namespace ruvo::accounts
