/*
 * Checks how a server id is derived from a challenge and how a join with that id is announced to
 * the session service. The digest and challenge tests call plain functions. The login tests run
 * prepare_signaling_login to its end on a runtime against a fake service, then read the fake's
 * journal to compare the request it received with the login that came back. The fixture signs in
 * an account and redirects the endpoints before a test body starts.
 */
#include <array>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/digest.hpp"
#include "hosting/sharing/signaling_login.hpp"
#include "sharing_fixture.hpp"
#include "support/fake_minecraft_services.hpp"
#include "support/runtime_task.hpp"

namespace ruvo::hosting::testing {
namespace {

using Json = nlohmann::ordered_json;
using test::fake_routes::session_join;

// Turns the hex digest into raw bytes, two digits at a time: "a9" becomes 169. The result is
// dereferenced unchecked, so digest_hex has to know the name "sha1".
std::array<unsigned char, 20> sha1(std::string_view text) {
    const auto hex = *core::digest_hex(text, "sha1");
    std::array<unsigned char, 20> bytes{};
    for (std::size_t i = 0; i < 20; ++i) bytes[i] = static_cast<unsigned char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return bytes;
}

// The digest is read as a signed 160-bit number and written in hex without leading zeros. For
// "abc" it starts with a9993e36; the top bit is set, so the number is negative, and inverting the
// bits and adding one gives -5666c1c9 and so on. The digest of "simon" starts with a zero digit,
// which leaves 39 digits.
TEST(MinecraftHexDigest, GivesTheSignedFormOfTheSessionService) {
    struct Case {
        std::string_view text;
        std::string_view expected;
    };
    const Case cases[] = {
        {"abc", "-5666c1c9b8f97e9545c1da8e87af3d93632f2763"},
        {"Notch", "4ed1f46bbe04bc756bcb17c0c7ce3e4632f06a48"},
        {"jeb_", "-7c9d5b0044c130109a5d7b5fb5c317c02b4e28c1"},
        {"simon", "88e16a1019277b15d58faf0541e11910eb756f6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(minecraft_hex_digest(sha1(c.text)), c.expected);
    }
    std::array<unsigned char, 20> zero{};
    // Dropping leading zeros must still leave one digit.
    EXPECT_EQ(minecraft_hex_digest(zero), "0");
    std::array<unsigned char, 20> minus_one;
    minus_one.fill(0xff);
    EXPECT_EQ(minecraft_hex_digest(minus_one), "-1");
}

TEST(SignalingChallenge, IsUsedOnlyWhenItIsOneTo128LettersAndDigits) {
    struct Case {
        std::string challenge;
        std::optional<std::string> usable;
    };
    // Whitespace around the challenge is trimmed, but a space inside makes it unusable. Length 128
    // still passes and 129 does not. Letters mean ASCII letters, so the accented text is refused.
    const Case cases[] = {
        {"abcXYZ019", "abcXYZ019"},
        {" \t abc \n", "abc"},
        {std::string(128, 'a'), std::string(128, 'a')},
        {std::string(129, 'a'), std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"ab-cd", std::nullopt},
        {"ab cd", std::nullopt},
        {"\u00e9t\u00e9", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.challenge);
        EXPECT_EQ(usable_challenge(c.challenge), c.usable);
    }
    // The challenge is not hashed alone: the fixed label goes in front of it.
    EXPECT_EQ(signaling_server_id("abc"),
              minecraft_hex_digest(sha1(std::string(signaling_challenge_label) + "abc")));
    // Without a challenge the id comes from the time, and even two calls in direct succession must
    // differ.
    EXPECT_NE(signaling_server_id_time(), signaling_server_id_time());
}

class SignalingLoginOnFake : public SharingFixture {
public:
    SignalingLoginOnFake() { sign_in("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"); }

    Result<SignalingLogin> join(std::optional<std::string> challenge) {
        return test::run_on_runtime(prepare_signaling_login(app, std::move(challenge)));
    }
    // Needs a join that reached the fake before it, since back() on an empty journal is undefined.
    Json last_join_body() { return Json::parse(services.journal(session_join).back().request.body); }

    // Has to stand before on_fake, whose initializer uses it. Members are destroyed in reverse, so
    // the redirect ends while the fake still exists.
    test::FakeMinecraftServices services;
    test::ScopedEndpoints on_fake{[this](core::http::Endpoints& e) { services.apply_to(e); }};
};

TEST_F(SignalingLoginOnFake, AJoinAnnouncesTheServerIdAndAnswersTheUserName) {
    auto login = join(" abc ");
    ASSERT_TRUE(login) << login.error();
    // The spaces around "abc" do not enter the id.
    EXPECT_EQ(*login, (SignalingLogin{.username = "FakePlayer", .server_id = signaling_server_id("abc")}));
    EXPECT_EQ(json::write_record_compact(*login),
              R"({"username":"FakePlayer","server_id":")" + signaling_server_id("abc") + R"("})");
    const auto entry = services.journal(session_join).back();
    EXPECT_EQ(entry.request.headers.get("Authorization"), "Bearer mc-access-token-1");
    // Compared as text, so the key order counts too. The account was signed in with a dashed UUID,
    // and the request carries it without dashes.
    EXPECT_EQ(entry.request.body, Json({{"accessToken", "mc-access-token-1"},
                                        {"selectedProfile", "0f1e2d3c4b5a69788796a5b4c3d2e1f0"},
                                        {"serverId", signaling_server_id("abc")}})
                                      .dump());
    EXPECT_TRUE(services.saw_join(login->server_id));
}

TEST_F(SignalingLoginOnFake, AnUnusableChallengeSelectsTheTimeForm) {
    // A missing challenge and an unusable one take the same way and still lead to a successful
    // join.
    for (const auto& challenge : {std::optional<std::string>{}, std::optional<std::string>{"has-hyphen"}}) {
        auto login = join(challenge);
        ASSERT_TRUE(login) << login.error();
        EXPECT_NE(login->server_id, signaling_server_id("has-hyphen"));
        // The time form changes from call to call, so the id returned must be the very one that
        // was announced, not one computed again.
        EXPECT_EQ(last_join_body()["serverId"], login->server_id);
    }
}

TEST_F(SignalingLoginOnFake, OnlyStatus204IsSuccess) {
    struct Case {
        test::FakeResponse answer;
        std::string expected;
    };
    // Even 200 is a failure. A response body is appended after the status, and 599, which has no
    // standard reason phrase, gets a placeholder.
    const Case cases[] = {
        {{.status = 200}, "Mojang join failed: HTTP 200 OK"},
        {{.status = 403, .body = R"({"error":"ForbiddenOperationException"})"},
         R"(Mojang join failed: HTTP 403 Forbidden. {"error":"ForbiddenOperationException"})"},
        {{.status = 599}, "Mojang join failed: HTTP <unknown status code>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // Sets the answer for the join that follows, so it has to come first.
        services.push(session_join, c.answer);
        auto login = join("abc");
        ASSERT_FALSE(login);
        EXPECT_EQ(login.error(), c.expected);
        // The error text may be shown or logged, so the access token must not appear in it.
        EXPECT_EQ(login.error().find("mc-access-token-1"), std::string::npos);
    }
}

TEST_F(SignalingLoginOnFake, WithoutAnAccountNothingIsSent) {
    sign_out();
    EXPECT_EQ(join("abc").error(), "Not signed in");
    // The missing account is noticed before any request goes out.
    EXPECT_TRUE(services.journal(session_join).empty());
}

TEST_F(SignalingLoginOnFake, AnUnreachableServiceNamesTheTransportFailure) {
    // Created after the fixture's redirect, so it overrides the session server for this test. The
    // rest of the message depends on the transport, which is why the check below covers just the
    // beginning.
    test::ScopedEndpoints closed([](core::http::Endpoints& e) { e.session_server = "https://127.0.0.1:9"; });
    auto login = join("abc");
    ASSERT_FALSE(login);
    EXPECT_TRUE(login.error().starts_with("Mojang join request failed: ")) << login.error();
}

}  // namespace
}  // namespace ruvo::hosting::testing
