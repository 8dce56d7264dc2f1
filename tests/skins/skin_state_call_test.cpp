// get_skin_editor_state through ruvo-call, and the refusals every skin command shares.

#include <fmt/format.h>

#include "core/digest.hpp"
#include "skin_call_fixture.hpp"

namespace ruvo::skins::call_test {
namespace {

using test::FakeCape;
using test::FakeSkin;

// sign_in() is left out on purpose; the fixture has no account until a test calls it.
TEST_F(SkinCallTest, EveryAccountCommandWithoutAnAccountIsNotSignedIn) {
    // The arguments are complete for each command, so the refusal can be put down to the missing
    // account and not to a missing argument.
    const std::pair<std::string_view, nlohmann::json> calls[] = {
        {"get_skin_editor_state", nlohmann::json::object()},
        {"upload_skin", {{"dataBase64", "AAAA"}, {"variant", "classic"}, {"label", "x"}}},
        {"apply_skin", {{"url", "https://t.localhost/a"}, {"variant", "classic"}}},
        {"save_skin_only", {{"url", "https://t.localhost/a"}, {"variant", "classic"}}},
        {"apply_cape", {{"capeId", "c"}}},
        {"save_created_skin", {{"dataBase64", "AAAA"}, {"variant", "classic"}, {"label", "x"}}},
        {"rename_saved_skin", {{"skinId", "s"}, {"newLabel", "x"}}},
        {"remove_saved_skin", {{"skinId", "s"}}},
    };
    for (const auto& [command, args] : calls) EXPECT_EQ(refusal(command, args), "Not signed in") << command;
    // The refusal has to come before any request to the services and before the library file is
    // created.
    EXPECT_TRUE(services.journal().empty());
    EXPECT_FALSE(std::filesystem::exists(library_file()));
}

TEST_F(SkinCallTest, EditorStateIsExactCompactJsonAndKeepsTheWornSkinOnce) {
    sign_in();
    serve_skin("worn", skin_png);
    // The worn skin is second in the list and its state is written "Active", so it has to be found
    // by state, ignoring case, and not by position.
    profile.set_skins({FakeSkin{.id = "s0", .state = "INACTIVE", .url = served_address("old"), .variant = "CLASSIC"},
                       FakeSkin{.id = "s1", .state = "Active", .url = served_address("worn"), .variant = "SLIM"}});
    profile.set_capes({FakeCape{.id = "c1", .state = "INACTIVE", .url = "http://textures.minecraft.net/c1", .alias = "One"},
                       FakeCape{.id = "c2", .state = "active", .url = "http://textures.minecraft.net/c2", .alias = "Two"}});

    // Asking for the state also saves the worn skin: the library had no entry before this call and
    // has one after it.
    const std::string first = answer("get_skin_editor_state");
    const auto kept = saved_skins();
    ASSERT_EQ(kept.size(), 1u);
    const SavedSkin& worn = kept.front();
    EXPECT_TRUE(worn.head_icon.starts_with("data:image/png;base64,")) << worn.head_icon.substr(0, 40);
    const std::string url = https_address("worn");
    // The id is taken from the https form of the address, not from the form in the profile.
    // Hashing the other form would give the same skin a second id.
    EXPECT_EQ(worn.id, core::digest_hex(url, "sha1").value());
    // The address is used twice through {0}. Cape addresses come back as https although the
    // profile gave http, while their states keep the spelling of the profile.
    EXPECT_EQ(first,
              fmt::format(R"({{"account_id":"acc-1","username":"Steve","active_skin_url":"{0}",)"
                          R"("active_skin_variant":"slim",)"
                          R"("active_cape":{{"id":"c2","state":"active","url":"https://textures.minecraft.net/c2","alias":"Two"}},)"
                          R"("capes":[{{"id":"c1","state":"INACTIVE","url":"https://textures.minecraft.net/c1","alias":"One"}},)"
                          R"({{"id":"c2","state":"active","url":"https://textures.minecraft.net/c2","alias":"Two"}}],)"
                          R"("saved_skins":[{{"id":"{1}","label":"Steve","url":"{0}","variant":"slim",)"
                          R"("head_icon":"{2}","source_uuid":null,"added_at":{3}}}]}})",
                          url, worn.id, worn.head_icon, worn.added_at));

    // Pretty, in key order, no line break at the end.
    const std::string file = test::TempDir::read(library_file());
    EXPECT_TRUE(file.starts_with("{\n  \"by_account\": {\n    \"acc-1\": [\n      {\n        \"id\": ")) << file;
    EXPECT_TRUE(file.ends_with("\n}")) << file;

    // The second call must give the same text, `added_at` included, and must not save, since
    // nothing about the worn skin differs. The profile is still requested anew, hence two
    // requests.
    hold_library();
    EXPECT_EQ(answer("get_skin_editor_state"), first);
    EXPECT_FALSE(library_replaced());
    EXPECT_EQ(requests(test::fake_routes::minecraft_profile), 2u);
}

TEST_F(SkinCallTest, EditorStateChoosesTheWornSkinAndCape) {
    sign_in();
    // What the profile offers and what the state must choose from it. Skins fall back to the first
    // when none is active; capes have no such fallback and give null.
    struct Row {
        std::string_view name;
        std::vector<FakeSkin> skins;
        std::vector<FakeCape> capes;
        std::string worn_url;  // empty: the refusal below
        std::string cape;      // "null" or an id
    };
    const std::vector<Row> rows = {
        {"no skin active: the first",
         {{.id = "a", .state = "INACTIVE", .url = "http://t.localhost/a"}, {.id = "b", .state = "", .url = "http://t.localhost/b"}},
         {{.id = "c1", .state = "INACTIVE"}},
         "https://t.localhost/a",
         "null"},
        {"the first active one",
         {{.id = "a", .state = "x", .url = "http://t.localhost/a"}, {.id = "b", .state = "ACTIVE", .url = "http://t.localhost/b"},
          {.id = "c", .state = "ACTIVE", .url = "http://t.localhost/c"}},
         {{.id = "c1", .state = "ACTIVE"}, {.id = "c2", .state = "ACTIVE"}},
         "https://t.localhost/b",
         "c1"},
        {"no skins at all", {}, {{.id = "c1", .state = "ACTIVE"}}, "", ""},
    };
    // The library is kept from row to row, so the list of saved skins grows: the second row adds b
    // after the a of the first. That is why the checks below look at the last entry.
    for (const Row& row : rows) {
        profile.set_skins(row.skins);
        profile.set_capes(row.capes);
        if (row.worn_url.empty()) {
            EXPECT_EQ(refusal("get_skin_editor_state"), "No active skin found") << row.name;
            continue;
        }
        const auto state = nlohmann::json::parse(answer("get_skin_editor_state"));
        EXPECT_EQ(state["active_skin_url"], row.worn_url) << row.name;
        EXPECT_EQ(state["capes"].size(), row.capes.size()) << row.name;
        // A null cape has no "id" to read, so it is compared through its JSON text instead.
        EXPECT_EQ(row.cape == "null" ? state["active_cape"].dump() : state["active_cape"]["id"].get<std::string>(), row.cape)
            << row.name;
        // An address the icon cannot be fetched from still lands, without an icon.
        const auto& saved = state["saved_skins"];
        ASSERT_FALSE(saved.empty()) << row.name;
        EXPECT_EQ(saved.back()["url"], row.worn_url) << row.name;
        EXPECT_EQ(saved.back()["head_icon"], "") << row.name;
        EXPECT_EQ(saved.back()["label"], "Steve") << row.name;
    }
}

TEST_F(SkinCallTest, EditorStateKeepsAnOldIconWhenTheHostFailsAndPassesProfileErrorsOn) {
    sign_in();
    serve_skin("worn", skin_png);
    profile.set_skins({FakeSkin{.url = served_address("worn")}});
    // This first call stores the icon that the failing host must not wipe out later.
    ASSERT_EQ(call("get_skin_editor_state").code, 0);
    const std::string icon = saved_skins().at(0).head_icon;
    ASSERT_FALSE(icon.empty());

    // The same address now answers 503. The fetch then yields no icon, and an upsert without an
    // icon keeps the stored one, so there is nothing to save either.
    textures.server.route("GET", "/texture/worn", test::FakeResponse{.status = 503});
    hold_library();
    ASSERT_EQ(call("get_skin_editor_state").code, 0);
    EXPECT_EQ(saved_skins().at(0).head_icon, icon);
    EXPECT_FALSE(library_replaced());

    // The pushed answer is served in place of the profile set above.
    services.push(test::fake_routes::minecraft_profile, {.status = 401});
    EXPECT_EQ(refusal("get_skin_editor_state"), "Could not load profile: 401 Unauthorized");
    // The status is fine and the body is valid JSON, but the id is a number, so the failure has to
    // come from reading the profile.
    services.push(test::fake_routes::minecraft_profile, {.status = 200, .body = "{\"id\":1}"});
    EXPECT_TRUE(refusal("get_skin_editor_state").starts_with("Invalid profile: "));
}

TEST_F(SkinCallTest, AnUnreadableLibraryFailsTheStateAndStaysAsItWas) {
    sign_in();
    profile.set_skins({FakeSkin{.url = "http://t.localhost/a"}});
    const std::string broken = R"({"by_account":{"acc-1":[{"id":"i","label":"l","url":"u","variant":"c","added_at":1}]}})";
    temp.write("RUVO/skin_library.json", broken);
    // The skin has no `head_icon`. Column 83 is the brace that closes the skin object, the first
    // point at which a field is known to be missing.
    EXPECT_EQ(refusal("get_skin_editor_state"), "missing field `head_icon` at line 1 column 83");
    // The worn skin must not be saved over a library that could not be read, or the user's other
    // entries would be lost.
    EXPECT_EQ(test::TempDir::read(library_file()), broken);
}

}  // namespace
}  // namespace ruvo::skins::call_test
