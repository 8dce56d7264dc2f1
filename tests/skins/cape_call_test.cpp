// apply_cape through ruvo-call.

#include "skin_call_fixture.hpp"

namespace ruvo::skins::call_test {
namespace {

using test::FakeCape;
using test::FakeSkin;
namespace routes = test::fake_routes;

// Each test starts signed in with one skin and two capes, c1 active and c2 inactive, so that
// applying c2 is a visible change.
class CapeCallTest : public SkinCallTest {
protected:
    CapeCallTest() {
        sign_in();
        profile.set_skins({FakeSkin{.url = "http://skins.localhost/worn"}});
        profile.set_capes({FakeCape{.id = "c1", .state = "ACTIVE", .url = "http://t.localhost/c1", .alias = "One"},
                           FakeCape{.id = "c2", .state = "INACTIVE", .url = "http://t.localhost/c2", .alias = "Two"}});
    }
    // The token is read from the fake service's account, which is also where sign_in() takes it
    // from, so a match shows that the command used the stored account.
    std::string bearer() const { return "Bearer " + services.account().minecraft_access_token; }
};

TEST_F(CapeCallTest, AnIdIsShownWithAPutAndTheStateAnswersIt) {
    const auto state = nlohmann::json::parse(answer("apply_cape", {{"capeId", "c2"}}));
    const auto sent = services.journal(routes::show_cape);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].request.body, R"({"capeId":"c2"})");
    EXPECT_EQ(sent[0].request.headers.get("Content-Type"), "application/json");
    EXPECT_EQ(sent[0].request.headers.get("Authorization"), bearer());
    // c1 was active before the call, so c2 here shows that the answer reflects the change and not
    // the state before it.
    EXPECT_EQ(state["active_cape"]["id"], "c2");
    EXPECT_EQ(state["capes"].size(), 2u);
}

TEST_F(CapeCallTest, NullOrNoIdHidesTheCapeWithADeleteWithoutBody) {
    for (const nlohmann::json& args : {nlohmann::json{{"capeId", nullptr}}, nlohmann::json::object()}) {
        // Puts an active cape back before each pass; otherwise the second pass would start with
        // none active and a null active_cape would prove nothing.
        profile.set_capes({FakeCape{.id = "c1", .state = "ACTIVE"}});
        const auto state = nlohmann::json::parse(answer("apply_cape", args));
        EXPECT_TRUE(state["active_cape"].is_null()) << args;
    }
    const auto sent = services.journal(routes::hide_cape);
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& entry : sent) {
        EXPECT_EQ(entry.request.body, "");
        EXPECT_FALSE(entry.request.headers.contains("Content-Type"));
        EXPECT_FALSE(entry.request.headers.contains("Content-Length"));
        EXPECT_EQ(entry.request.headers.get("Authorization"), bearer());
    }
    EXPECT_EQ(requests(routes::show_cape), 0u);
}

TEST_F(CapeCallTest, RefusalsQuoteTheStatusAndTheBody) {
    struct Row {
        nlohmann::json args;
        test::FakeRoute route;
        test::FakeResponse answer;
        std::string_view text;
    };
    const Row rows[] = {
        {{{"capeId", "not-mine"}}, routes::show_cape, {.status = 400, .body = R"({"errorMessage":"not owned"})"},
         R"(Could not activate cape (400 Bad Request): {"errorMessage":"not owned"})"},
        {{{"capeId", ""}}, routes::show_cape, {.status = 403, .body = "no"}, "Could not activate cape (403 Forbidden): no"},
        {{{"capeId", nullptr}}, routes::hide_cape, {.status = 599}, "Could not disable cape (599 <unknown status code>): "},
    };
    for (const Row& row : rows) {
        // The answer must be in place before the command runs. Status 599 has no standard reason
        // phrase and its row has an empty body, so that text ends right after the colon and space.
        services.push(row.route, row.answer);
        EXPECT_EQ(refusal("apply_cape", row.args), row.text) << row.args;
    }
    // The id went out unchanged, the empty one too.
    const auto shown = services.journal(routes::show_cape);
    // Two of the three rows go to show_cape, so index 1 is the row with the empty id.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].request.body, R"({"capeId":""})");
    // A refused change ends the command before the profile is fetched again.
    EXPECT_EQ(requests(routes::minecraft_profile), 0u);
}

TEST_F(CapeCallTest, AChangeFollowedByAFailingRefreshAnswersTheRefreshError) {
    services.push(routes::minecraft_profile, {.status = 500});
    EXPECT_EQ(refusal("apply_cape", {{"capeId", "c2"}}), "Could not load profile: 500 Internal Server Error");
    // Index 1 is c2: the change stays in force on the service although the command reports an
    // error, as nothing is rolled back.
    EXPECT_EQ(profile.capes().at(1).state, "ACTIVE");
}

}  // namespace
}  // namespace ruvo::skins::call_test
