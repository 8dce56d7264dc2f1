// search_player and get_skin_head through ruvo-call: the real dispatcher in a child process,
// an accounts.json written by the accounts store, and every service a loopback fake.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "public_services_fixture.hpp"
#include "skin_fixtures.hpp"
#include "tools/ruvo_call_child.hpp"

namespace ruvo::skins {
namespace {

using test::FakeResponse;
using test::SkinRgba;

// The id has no dashes, so it can stand unchanged in the session server's path as well as in the
// stored account.
constexpr std::string_view account_id = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

class SkinCalls : public test::PublicServicesTest {
protected:
    // A refusal is expected on standard output with exit code 1, so standard error must stay empty
    // whatever the command answers.
    tools::call_child::RuvoCallOutcome call(std::vector<std::string> args) {
        auto outcome = tools::call_child::run_ruvo_call(temp.path(), std::move(args), child_environment());
        EXPECT_EQ(outcome.err, "");
        return outcome;
    }
    std::string head_json(std::string_view id) const { return nlohmann::json{{"id", id}}.dump(); }
    // Links the two fakes: the session profile of account_id names the texture address under which
    // the drawing is served. Calling it again with another path points the same profile at a new
    // skin.
    void public_skin(std::string path, const test::SkinDrawing& drawing) {
        textures.route("GET", path, {.body = test::draw_skin_file(drawing)});
        session.route("GET", "/session/minecraft/profile/" + std::string(account_id),
                      {.body = session_profile_with(skin_payload(texture_url(path)))});
    }
    // The icon of a successful call.
    core::RgbaImage icon_of(const tools::call_child::RuvoCallOutcome& outcome) {
        EXPECT_EQ(outcome.code, 0) << outcome.out;
        // An error text is not JSON, so parsing stops here and the caller gets an empty image.
        if (outcome.code != 0) return {};
        return test::decode_icon_data_url(nlohmann::json::parse(outcome.out).get<std::string>());
    }
};

// Covers three pairs of answers. A 404 becomes a sentence with the name as typed, a 429 shows its
// status, and a 204 from the session server still counts as a found player, without skin or cape
// and with the classic model.
TEST_F(SkinCalls, SearchPlayerAnswersFromBothServices) {
    // Space, slash and question mark must arrive percent-encoded; a raw slash or question mark
    // would change the path or start a query.
    mojang.route("GET", "/users/profiles/minecraft/a%20b%2Fc%3F", {.status = 404});
    const auto missing = call({"search_player", R"({"username":"a b/c?"})"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.out, "No player named \"a b/c?\" was found.\n");
    EXPECT_EQ(mojang.requests().at(0).target, "/users/profiles/minecraft/a%20b%2Fc%3F");

    mojang.route("GET", "/users/profiles/minecraft/busy", {.status = 429});
    const auto limited = call({"search_player", R"({"username":"busy"})"});
    EXPECT_EQ(limited.code, 1);
    EXPECT_EQ(limited.out, "Player search failed: 429 Too Many Requests\n");

    mojang.route("GET", "/users/profiles/minecraft/bare", {.body = R"({"id":"0f1e","name":"Bare"})"});
    session.route("GET", "/session/minecraft/profile/0f1e", {.status = 204});
    // The blanks around the name are gone in the request, and the answer takes its spelling "Bare"
    // from the service, not from the input.
    const auto bare = call({"search_player", R"({"username":" bare "})"});
    EXPECT_EQ(bare.code, 0);
    EXPECT_EQ(bare.out, R"({"uuid":"0f1e","username":"Bare","skin_url":null,"skin_variant":"classic","cape_url":null})"
                        "\n");
}

TEST_F(SkinCalls, GetSkinHeadDrawsTheFaceUnderItsHat) {
    struct Case {
        test::SkinDrawing drawing;
        SkinRgba top_left;
    };
    // A hat at alpha 128 over the face gives 200 × 127/255 = 99.6, cut to 99, for red and 200 ×
    // 128/255 = 100.4, cut to 100, for blue. At height 32 the hat is ignored, and at width 63 the
    // grey placeholder appears.
    const Case cases[] = {
        {{.hat = SkinRgba{0, 0, 200, 128}}, {99, 49, 100, 255}},
        {{.hat = SkinRgba{0, 0, 200, 254}}, {0, 0, 199, 255}},
        {{.hat = SkinRgba{0, 0, 200, 255}}, {0, 0, 200, 255}},
        {{.height = 32, .hat = SkinRgba{0, 0, 200, 255}}, {200, 100, 0, 255}},
        {{.width = 63, .hat = SkinRgba{0, 0, 200, 255}}, {120, 120, 120, 255}},
    };
    int index = 0;
    for (const auto& [drawing, top_left] : cases) {
        public_skin("/texture/" + std::to_string(index++), drawing);
        const auto icon = icon_of(call({"get_skin_head", head_json(account_id)}));
        // The size is asserted first because icon_pixel indexes the pixels without a bounds check.
        ASSERT_EQ(icon.width, 32u);
        ASSERT_EQ(icon.height, 32u);
        EXPECT_EQ(test::icon_pixel(icon, 0, 0), top_left) << drawing.width << "x" << drawing.height;
        EXPECT_EQ(test::icon_pixel(icon, 31, 31), top_left);
    }
}

TEST_F(SkinCalls, GetSkinHeadFallsBackAfterAnOwnProfileRefusal) {
    save_accounts({account(std::string(account_id), "stale-token")});
    public_skin("/texture/public", {.hat = SkinRgba{0, 0, 200, 128}});

    const auto icon = icon_of(call({"get_skin_head", head_json(account_id)}));

    EXPECT_EQ(test::icon_pixel(icon, 0, 0), (SkinRgba{99, 49, 100, 255}));
    const auto own = services.journal(test::fake_routes::minecraft_profile);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].request.headers.get("Authorization"), "Bearer stale-token");
    // One request to each profile service: the stored token is tried once, then the public profile
    // supplies the skin.
    EXPECT_EQ(session.requests().size(), 1u);
}

TEST_F(SkinCalls, GetSkinHeadRefusesAnOversizedOwnSkinWithoutAskingTheSessionServer) {
    save_accounts({account(std::string(account_id), "token-1")});
    // One byte over 4 MiB. A chunked body announces no length up front, so the limit has to hold
    // while the body is being read.
    textures.route("GET", "/texture/huge", {.body = std::string(4 * 1024 * 1024 + 1, 'x'), .chunked = true});
    const nlohmann::json own{{"id", account_id},
                             {"name", "P"},
                             {"skins", {{{"url", texture_url("/texture/huge")}, {"state", "ACTIVE"}}}}};
    services.push(test::fake_routes::minecraft_profile, FakeResponse{.body = own.dump()});
    // A usable public skin is on offer, so a fallback would succeed and show up as exit code 0.
    public_skin("/texture/public", {});

    const auto refused = call({"get_skin_head", head_json(account_id)});

    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.out, "This skin file is too large.\n");
    EXPECT_TRUE(session.requests().empty());
}

}  // namespace
}  // namespace ruvo::skins
