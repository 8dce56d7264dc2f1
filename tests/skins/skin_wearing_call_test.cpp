// upload_skin, apply_skin and save_skin_only through ruvo-call.

#include <fmt/format.h>

#include "core/base64.hpp"
#include "skin_call_fixture.hpp"

namespace ruvo::skins::call_test {
namespace {

using test::FakeSkin;
namespace routes = test::fake_routes;

// Starts every test with one skin worn and nothing saved: the profile lists "old" as ACTIVE and
// its picture is served, but the library is empty until a command writes to it. That is why the
// tests below expect an extra entry labelled "Steve", the account's name, which they did not ask
// for.
class SkinWearingCallTest : public SkinCallTest {
protected:
    SkinWearingCallTest() {
        sign_in();
        old_png = test::draw_skin_file({.face = {16, 32, 48, 255}});
        serve_skin("old", old_png);
        profile.set_skins({FakeSkin{.id = "old", .state = "ACTIVE", .url = served_address("old"), .variant = "CLASSIC"}});
    }

    // Labels come back in library order, so comparing the whole vector checks the order of saving
    // as well as the names.
    std::vector<std::string> saved_labels() const {
        std::vector<std::string> labels;
        for (const auto& skin : saved_skins()) labels.push_back(skin.label);
        return labels;
    }

    std::string old_png;
};

// The order of the library tells the order of work: the worn skin is at index 0 because it is kept
// before the upload, and the new one follows once its address is known.
TEST_F(SkinWearingCallTest, UploadSendsTheVariantThenTheFileAndKeepsBothSkins) {
    const std::string state = answer("upload_skin", {{"dataBase64", core::encode_base64(skin_png)},
                                                     {"variant", "slim"},
                                                     {"label", " My upload "}});
    const auto sent = services.journal(routes::minecraft_skins);
    // The count is asserted, not just expected, because the next line indexes the journal and
    // would read past an empty one.
    ASSERT_EQ(sent.size(), 1u);
    const auto& request = sent[0].request;
    EXPECT_EQ(request.headers.get("Authorization"), "Bearer " + services.account().minecraft_access_token);
    // A missing Content-Type becomes an empty string, so it fails the part count below, with the
    // start of the body printed, rather than ending the test in an exception.
    const auto parts = test::read_multipart_form(request.headers.get("Content-Type").value_or(""), request.body);
    ASSERT_EQ(parts.size(), 2u) << request.body.substr(0, 300);
    EXPECT_EQ(parts[0].name, "variant");
    // An empty file name marks the variant as a plain form field; the picture part is the one sent
    // as a file.
    EXPECT_EQ(parts[0].file_name, "");
    EXPECT_EQ(parts[0].body, "slim");
    EXPECT_EQ(parts[1].name, "file");
    EXPECT_EQ(parts[1].file_name, "skin.png");
    EXPECT_EQ(parts[1].content_type, "image/png");
    EXPECT_EQ(parts[1].body, skin_png);

    // Two profile reads here and one in the final state; the old skin once, the new one twice.
    EXPECT_EQ(requests(routes::minecraft_profile), 3u);
    EXPECT_EQ(textures.downloads("/texture/old"), 1u);
    EXPECT_EQ(textures.downloads("/texture/uploaded-1"), 2u);

    const auto kept = saved_skins();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].label, "Steve");
    // The profile listed this skin under served_address("old"), yet the library must hold
    // https_address("old"), so a comparison against the profile's own text would be the wrong
    // check here.
    EXPECT_EQ(kept[0].url, https_address("old"));
    EXPECT_EQ(kept[1].label, " My upload ");  // used as given
    EXPECT_EQ(kept[1].url, https_address("uploaded-1"));
    EXPECT_EQ(kept[1].variant, "slim");
    EXPECT_FALSE(kept[0].head_icon.empty());
    EXPECT_FALSE(kept[1].head_icon.empty());
    EXPECT_EQ(nlohmann::json::parse(state)["active_skin_url"], https_address("uploaded-1"));
}

// Each row breaks one rule of strict base64: a data address in front, padding left off, a line
// break after 40 characters, and the URL-safe alphabet. The last has four characters, so its
// length is right and its alphabet alone is at fault.
TEST_F(SkinWearingCallTest, UploadRefusesTextThatIsNotStrictBase64BeforeAnyRequest) {
    const std::string good = core::encode_base64(skin_png);
    // Two bytes need one padding sign: "ab" encodes to "YWI=", and the second row cuts it to
    // "YWI".
    const std::string unpadded = core::encode_base64("ab");
    const std::string rows[] = {
        "data:image/png;base64," + good,
        unpadded.substr(0, unpadded.find('=')),
        good.substr(0, 40) + "\n" + good.substr(40),
        "-_-_",
    };
    for (const auto& text : rows) {
        const auto refused = refusal("upload_skin", {{"dataBase64", text}, {"variant", "classic"}, {"label", "x"}});
        EXPECT_TRUE(refused.starts_with("Invalid skin file: ")) << refused;
        // Something must follow the prefix, so the refusal also gives a reason.
        EXPECT_GT(refused.size(), std::string_view("Invalid skin file: ").size()) << refused;
    }
    // The journal of all routes is empty, so even the profile read that finds the worn skin comes
    // after decoding. The missing library file shows that the worn skin was not kept either.
    EXPECT_TRUE(services.journal().empty());
    EXPECT_FALSE(std::filesystem::exists(library_file()));
}

// Valid base64 is enough to pass the local check: whether the bytes form a skin is left to the
// service, whose answer is then quoted.
TEST_F(SkinWearingCallTest, UploadSendsBytesThatAreNoPictureAndQuotesARefusal) {
    services.push(routes::minecraft_skins, {.status = 400, .body = R"({"errorMessage":"Could not read the skin"})"});
    // The refusal carries the status, its reason phrase and the raw body. The JSON is not
    // unpacked, so errorMessage appears with its braces and quotes.
    EXPECT_EQ(refusal("upload_skin", {{"dataBase64", core::encode_base64("not a png")}, {"variant", "classic"},
                                      {"label", "x"}}),
              R"(Could not upload skin (400 Bad Request): {"errorMessage":"Could not read the skin"})");
    const auto sent = services.journal(routes::minecraft_skins);
    ASSERT_EQ(sent.size(), 1u);
    const auto parts =
        test::read_multipart_form(sent[0].request.headers.get("Content-Type").value_or(""), sent[0].request.body);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[1].body, "not a png");
    // The skin worn before was kept first, and stays.
    EXPECT_EQ(saved_labels(), std::vector<std::string>{"Steve"});
}

// Saved skins are matched by address. "Earlier" is saved under the address that the upload will
// receive, the upload then adds the worn "Steve", and its own result finds the first entry again.
// The label "New" is therefore dropped and no third entry appears.
TEST_F(SkinWearingCallTest, UploadOfAnAddressAlreadyKeptKeepsItsLabel) {
    const std::string earlier = https_address("uploaded-1");
    // The state is a JSON object, so the leading brace shows that this first save went through;
    // without it the test would prove nothing about an address already kept.
    ASSERT_TRUE(answer("save_skin_only", {{"url", earlier}, {"variant", "classic"}, {"sourceUsername", "Earlier"}})
                    .starts_with("{"));
    answer("upload_skin", {{"dataBase64", core::encode_base64(skin_png)}, {"variant", "classic"}, {"label", "New"}});
    EXPECT_EQ(saved_labels(), (std::vector<std::string>{"Earlier", "Steve"}));
}

// Applying needs one profile read fewer than uploading, 2 against 3, since the address of the new
// skin is already in the arguments and need not be looked up afterwards.
TEST_F(SkinWearingCallTest, ApplySendsTheAddressAsJsonAndLabelsTheSkinWithItsPlayer) {
    serve_skin("alex", skin_png);
    const std::string url = https_address("alex");
    const std::string state =
        answer("apply_skin", {{"url", url}, {"variant", "SLIM"}, {"sourceUsername", "Alex"}, {"sourceUuid", "uuid-alex"}});
    const auto sent = services.journal(routes::minecraft_skins);
    ASSERT_EQ(sent.size(), 1u);
    // Doubled braces are fmt's way to write single ones. The variant goes out as "SLIM", just as
    // it was given, while the library stores it as "slim" further down.
    EXPECT_EQ(sent[0].request.body, fmt::format(R"({{"url":"{}","variant":"SLIM"}})", url));
    EXPECT_EQ(sent[0].request.headers.get("Content-Type"), "application/json");
    EXPECT_EQ(sent[0].request.headers.get("Authorization"), "Bearer " + services.account().minecraft_access_token);
    EXPECT_EQ(requests(routes::minecraft_profile), 2u);
    EXPECT_EQ(textures.downloads("/texture/old"), 1u);
    EXPECT_EQ(textures.downloads("/texture/alex"), 2u);

    const auto kept = saved_skins();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].url, https_address("old"));
    EXPECT_EQ(kept[1].url, url);
    EXPECT_EQ(kept[1].label, "Alex");
    EXPECT_EQ(kept[1].source_uuid, "uuid-alex");
    EXPECT_EQ(kept[1].variant, "slim");
    EXPECT_FALSE(kept[1].head_icon.empty());
    EXPECT_EQ(nlohmann::json::parse(state)["active_skin_url"], url);
}

// The worn skin is saved before the request goes out, so a refusal leaves that entry behind, while
// the refused address is not added.
TEST_F(SkinWearingCallTest, ApplyQuotesARefusalAfterKeepingTheWornSkin) {
    services.push(routes::minecraft_skins, {.status = 400, .body = "bad address"});
    EXPECT_EQ(refusal("apply_skin", {{"url", "https://t.localhost/x"}, {"variant", "classic"}}),
              "Could not set skin (400 Bad Request): bad address");
    EXPECT_EQ(saved_labels(), std::vector<std::string>{"Steve"});
}

// The profile still lists "old", but as INACTIVE, so it does not count as worn: it is neither kept
// before the change nor downloaded for the state, and the applied address is the single entry.
TEST_F(SkinWearingCallTest, ApplyWithoutAnActiveSkinKeepsNothingFirst) {
    profile.set_skins({FakeSkin{.id = "old", .state = "INACTIVE", .url = served_address("old")}});
    // An address the icon check refuses is still worn and kept, without an icon.
    answer("apply_skin", {{"url", "https://skins.localhost/x"}, {"variant", "classic"}});
    EXPECT_EQ(textures.downloads("/texture/old"), 0u);
    const auto kept = saved_skins();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].url, "https://skins.localhost/x");
    EXPECT_EQ(kept[0].head_icon, "");
}

// Saving makes no request to the skins route. The one profile read belongs to the state that is
// returned, and building that state also keeps the worn skin, which explains the second entry
// behind the named one.
TEST_F(SkinWearingCallTest, SaveOnlyNeverWearsAndKeepsUnreachableAddresses) {
    const std::string state =
        answer("save_skin_only", {{"url", "https://127.0.0.1:9/skin.png"}, {"variant", "classic"}, {"sourceUuid", nullptr}});
    EXPECT_EQ(requests(routes::minecraft_skins), 0u);
    EXPECT_EQ(requests(routes::minecraft_profile), 1u);
    EXPECT_EQ(textures.downloads("/texture/old"), 1u);  // the worn skin, in the final state
    const auto kept = saved_skins();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].url, "https://127.0.0.1:9/skin.png");
    EXPECT_EQ(kept[0].head_icon, "");
    // A JSON null for the uuid is accepted and stored as no value, not as an empty string.
    EXPECT_EQ(kept[0].source_uuid, std::nullopt);
    EXPECT_EQ(nlohmann::json::parse(state)["saved_skins"].size(), 2u);
}

// Null and a left-out key both fall back to the account's name, but an empty string counts as
// given and is stored as an empty label.
TEST_F(SkinWearingCallTest, TheLabelIsTheSourcePlayerWhenGivenElseTheAccount) {
    struct Row {
        std::string_view command;
        nlohmann::json source_username;  // null: the key is left out
        // Kept apart from the value because a null sent under the key and no key at all are two
        // cases: rows one and three hold the same nullptr and differ here.
        bool key_given;
        std::string_view label;
    };
    const Row rows[] = {
        {"apply_skin", nullptr, false, "Steve"},
        {"apply_skin", "", true, ""},
        {"save_skin_only", nullptr, true, "Steve"},
        {"save_skin_only", "Notch", true, "Notch"},
    };
    int n = 0;
    for (const Row& row : rows) {
        // The rows share one library, and an address already kept holds on to its label, so every
        // row needs an address of its own.
        const std::string url = "https://skins.localhost/" + std::to_string(++n);
        nlohmann::json args{{"url", url}, {"variant", "classic"}};
        if (row.key_given) args["sourceUsername"] = row.source_username;
        answer(row.command, args);
        const auto kept = saved_skins();
        // Looked up by address, since earlier rows and the worn skin have entries too and the
        // position says little.
        const auto found = std::ranges::find(kept, url, &SavedSkin::url);
        ASSERT_NE(found, kept.end()) << row.command << " " << n;
        EXPECT_EQ(found->label, row.label) << row.command << " " << n;
    }
}

}  // namespace
}  // namespace ruvo::skins::call_test
