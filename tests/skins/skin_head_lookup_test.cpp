/*
 * Checks where skin_head_for gets a player's skin and what it answers when a step fails. It runs
 * inside the test process against loopback fakes for the account's own profile, the public session
 * server and the textures. The textures differ in face colour, so one pixel of the resulting head
 * tells which source was used. Answers for the own profile are queued one per request, while a
 * session route stays until it is set again.
 */
#include "skins/skin_head_lookup.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/http/clients.hpp"
#include "public_services_fixture.hpp"
#include "skin_fixtures.hpp"
#include "skins/skin_image_fetch.hpp"

namespace ruvo::skins {
namespace {

using test::FakeResponse;
using test::SkinRgba;

// Both constants are the same UUID. Accounts are stored here with dashes, while the session server
// is asked without them.
constexpr std::string_view dashed_id = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
constexpr std::string_view plain_id = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

// Face colours identify the source: {10, 20, 30} is the own skin, {40, 50, 60} the public one and
// {70, 80, 90} another skin in the own profile.
class SkinHeadLookup : public test::PublicServicesTest {
protected:
    SkinHeadLookup() {
        textures.route("GET", "/texture/own", {.body = test::draw_skin_file({.face = {10, 20, 30, 255}})});
        textures.route("GET", "/texture/public", {.body = test::draw_skin_file({.face = {40, 50, 60, 255}})});
        textures.route("GET", "/texture/second", {.body = test::draw_skin_file({.face = {70, 80, 90, 255}})});
    }

    // The first pixel of the head the command answers, or the failure.
    Result<SkinRgba> head_of(std::string_view id) {
        auto url = skin_head_for(&app, id, core::http::shared_http_client());
        // The error is passed on so that tests can compare its exact text; decoding it as an icon
        // would only add unrelated failures.
        if (!url) return fail(url.error());
        return test::icon_pixel(test::decode_icon_data_url(*url), 0, 0);
    }
    void own_profile_answers(FakeResponse response) { services.push(test::fake_routes::minecraft_profile, response); }
    // Wraps the list in an otherwise complete profile, so that only the skins decide the outcome.
    void own_skins(nlohmann::json skins) {
        own_profile_answers({.body = nlohmann::json{{"id", plain_id}, {"name", "P"}, {"skins", skins}}.dump()});
    }
    // The id must be given as it appears in the request, without dashes.
    void public_skin_at(std::string id, std::string url) {
        session.route("GET", "/session/minecraft/profile/" + id, {.body = session_profile_with(skin_payload(url))});
    }
    std::string plain_texture(std::string_view path) const {
        // A texture address the services write with http; the fetch upgrades it.
        return "http://" + std::string(test::skin_texture_host) + ":" + std::to_string(textures.port()) +
               std::string(path);
    }
};

// The active skin wins even when listed second, and its state is compared without regard to case,
// as "Active" shows. When no skin is active, the first in the list is taken.
TEST_F(SkinHeadLookup, AStoredAccountUsesItsOwnProfileFirst) {
    save_accounts({account(std::string(dashed_id), "token-1")});
    own_skins({{{"url", plain_texture("/texture/second")}, {"state", "inactive"}},
               {{"url", plain_texture("/texture/own")}, {"state", "Active"}}});
    public_skin_at(std::string(plain_id), texture_url("/texture/public"));

    EXPECT_EQ(head_of(dashed_id).value(), (SkinRgba{10, 20, 30, 255}));
    // The public skin was available too, so this shows that a usable own profile ends the search.
    EXPECT_TRUE(session.requests().empty());
    const auto own = services.journal(test::fake_routes::minecraft_profile);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].request.headers.get("Authorization"), "Bearer token-1");

    own_skins({{{"url", plain_texture("/texture/second")}, {"state", "INACTIVE"}},
               {{"url", plain_texture("/texture/own")}, {"state", "gone"}}});
    EXPECT_EQ(head_of(dashed_id).value(), (SkinRgba{70, 80, 90, 255}));
}

TEST_F(SkinHeadLookup, FallsBackToTheSessionServerWhenTheOwnProfileGivesNothing) {
    save_accounts({account(std::string(dashed_id), "token-1")});
    public_skin_at(std::string(plain_id), plain_texture("/texture/public"));
    // A refused token, an empty skin list, a profile lacking required fields and a body that is
    // not JSON: the lookup treats all four as no own skin and reports none of them.
    const FakeResponse own_failures[] = {
        {.status = 401},
        {.body = R"({"id":"x","name":"P","skins":[]})"},
        {.body = R"({"skins":[{"url":"u"}]})"},
        {.body = "not json"},
    };
    for (const auto& failure : own_failures) {
        own_profile_answers(failure);
        EXPECT_EQ(head_of(dashed_id).value(), (SkinRgba{40, 50, 60, 255})) << failure.status << failure.body;
    }
    // One session request per failure, and the path shows that the dashes were removed.
    ASSERT_EQ(session.requests().size(), 4u);
    EXPECT_EQ(session.requests()[0].target, "/session/minecraft/profile/" + std::string(plain_id));
}

// The id in capitals does not match the stored one, so the lookup treats it as a stranger's and
// never uses the token. The session path loses the dashes but keeps the capitals.
TEST_F(SkinHeadLookup, MatchesStoredAccountsByTheExactId) {
    std::string upper(dashed_id);
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    save_accounts({account(std::string(dashed_id), "token-1")});
    public_skin_at("0F1E2D3C4B5A69788796A5B4C3D2E1F0", texture_url("/texture/public"));

    EXPECT_EQ(head_of(upper).value(), (SkinRgba{40, 50, 60, 255}));
    EXPECT_TRUE(services.journal(test::fake_routes::minecraft_profile).empty());
}

// Falling back ends once the own profile has named a skin. A failed download is then reported,
// even though the public skin routed here would have worked.
TEST_F(SkinHeadLookup, AFailedDownloadOfTheOwnSkinIsTheAnswer) {
    save_accounts({account(std::string(dashed_id), "token-1")});
    // A single byte above the limit, so that the boundary itself is tested.
    textures.route("GET", "/texture/huge", {.body = std::string(max_skin_bytes + 1, 'x')});
    own_skins({{{"url", texture_url("/texture/huge")}, {"state", "ACTIVE"}}});
    public_skin_at(std::string(plain_id), texture_url("/texture/public"));

    EXPECT_EQ(head_of(dashed_id).error(), skin_file_too_large_text);
    EXPECT_TRUE(session.requests().empty());
}

TEST_F(SkinHeadLookup, WordsEveryFailureOfTheSessionPath) {
    const std::string path = "/session/minecraft/profile/" + std::string(plain_id);
    // No account is stored, so each case goes straight to the session server. The rows follow the
    // lookup's steps: status, body, textures property, base64, JSON, skin entry and address. The
    // property name is matched exactly, so "Textures" is not found, and base64 without its padding
    // is an error. A skin address on a loopback IP is refused.
    const std::pair<FakeResponse, std::string> cases[] = {
        {{.status = 404}, "No public skin found for this account"},
        {{.status = 204}, "No public skin found for this account"},
        {{.status = 500}, "Session profile request failed: 500 Internal Server Error"},
        {{.body = R"({"properties":{}})"}, "error decoding response body"},
        {{.body = R"({"properties":[{"name":"Textures","value":"e30="}]})"}, "Session profile has no textures property"},
        {{.body = R"({"properties":[{"name":"textures","value":"e30"}]})"}, "Textures base64 decode failed: Invalid padding"},
        {{.body = session_profile_with("{]")}, "Textures JSON invalid: key must be a string at line 1 column 2"},
        {{.body = session_profile_with(R"({"textures":{"CAPE":{"url":"c"}}})")}, "Session profile has no skin texture"},
        {{.body = session_profile_with(R"({"textures":{"SKIN":{"url":"https://127.0.0.1/x"}}})")}, "Invalid skin address."},
    };
    for (const auto& [answer, error] : cases) {
        // Sets the same path again, so each case replaces the answer of the one before.
        session.route("GET", path, answer);
        auto head = head_of(dashed_id);
        ASSERT_FALSE(head) << error;
        EXPECT_EQ(head.error(), error);
    }
}

TEST_F(SkinHeadLookup, AnUnreadableAccountStoreIsTheAnswer) {
    // The byte 0xFE cannot occur in UTF-8. An unreadable store is not taken for one without
    // accounts: the lookup stops before asking the session server.
    temp.write("RUVO/accounts.json", "{\"accounts\":\xfe}");
    EXPECT_EQ(head_of(plain_id).error(), "stream did not contain valid UTF-8");
    EXPECT_TRUE(session.requests().empty());
}

}  // namespace
}  // namespace ruvo::skins
