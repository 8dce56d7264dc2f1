// save_created_skin, export_created_skin, rename_saved_skin and remove_saved_skin through ruvo-call.

#include <fmt/format.h>

#include "core/base64.hpp"
#include "core/digest.hpp"
#include "skin_call_fixture.hpp"
#include "skins/skin_head.hpp"

namespace ruvo::skins::call_test {
namespace {

using test::FakeSkin;
namespace routes = test::fake_routes;

// Counts pieces, not bytes: 80 times "ä" is 160 bytes in UTF-8. Zero or fewer times gives an empty
// string.
std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Saves the same picture twice. The label loses its surrounding blanks, including the ideographic
// space U+3000, and the address is a PNG data URL followed by "#" and the entry's id.
TEST_F(SkinCallTest, ACreatedSkinIsKeptWithItsTrimmedNameAndOurOwnEncoding) {
    sign_in();
    const std::string received = png_with_extra_chunk(skin_png, 100);
    const nlohmann::json args{{"dataBase64", core::encode_base64(received)}, {"variant", "slim"}, {"label", " \u3000Mine\t "}};
    const auto first = nlohmann::json::parse(answer("save_created_skin", args));
    ASSERT_EQ(first.size(), 1u);
    const auto& skin = first[0];
    EXPECT_EQ(skin["label"], "Mine");
    EXPECT_EQ(skin["variant"], "slim");
    EXPECT_TRUE(skin["source_uuid"].is_null());
    const std::string id = skin["id"];
    EXPECT_TRUE(id.starts_with("created-")) << id;
    const std::string url = skin["url"];
    ASSERT_TRUE(url.starts_with(png_data_url_prefix)) << url.substr(0, 40);
    ASSERT_TRUE(url.ends_with("#" + id)) << url.substr(url.size() - 60);
    // The base64 lies between the prefix and the fragment; the extra 1 taken off is the "#".
    const auto stored = core::decode_base64(
        std::string_view(url).substr(png_data_url_prefix.size(), url.size() - png_data_url_prefix.size() - id.size() - 1));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->starts_with("\x89PNG\r\n\x1a\n"));
    EXPECT_EQ(stored->find("ruVo"), std::string::npos);  // encoded again, without the received chunk
    EXPECT_TRUE(std::string(skin["head_icon"]).starts_with(png_data_url_prefix));
    EXPECT_EQ(saved_skins().size(), 1u);

    // Equal arguments make a second entry rather than replacing the first. It is appended at the
    // end, and the id in the fragment keeps the two addresses different even for equal pictures.
    const auto second = nlohmann::json::parse(answer("save_created_skin", args));
    ASSERT_EQ(second.size(), 2u);
    EXPECT_NE(second[1]["id"], id);
    EXPECT_NE(second[1]["url"], url);
    // Keeping a created skin is purely local, so the account's services see no request.
    EXPECT_TRUE(services.journal().empty());
}

// Each row goes to the same library, so the entry count shows at once whether a refused skin was
// stored anyway.
TEST_F(SkinCallTest, TheCreatorRefusesWhatItCannotKeep) {
    sign_in();
    const std::string good = core::encode_base64(skin_png);
    // A PNG chunk costs 12 bytes besides its data: length, type and checksum of 4 bytes each.
    // Taking them off makes the file exactly 75000 bytes, which base64 turns into 75000 / 3 × 4 =
    // 100000 characters, the largest input accepted.
    const std::string sized = png_with_extra_chunk(skin_png, 75000 - skin_png.size() - 12);
    ASSERT_EQ(core::encode_base64(sized).size(), 100000u);
    struct Row {
        std::string_view name;
        std::string data, variant, label;
        std::string_view refused;  // empty: kept
    };
    // Several rows break two rules at once to pin the order of the checks: the model comes before
    // the name, and the length before the decoding, since 100001 "#" signs are called too large
    // and not invalid. Names are measured in characters, so 80 letters of two bytes pass. The JPEG
    // has the right dimensions and fails by its format alone, while the 64 × 32 PNG is readable
    // and gets the message about size.
    const Row rows[] = {
        {"model in capitals", good, "SLIM", "x", "Unknown skin model."},
        {"model checked before the name", good, "wide", "", "Unknown skin model."},
        {"blank name", good, "classic", "  ", "Choose a name with 1–80 characters."},
        {"80 two-byte letters", good, "classic", repeat("ä", 80), ""},
        {"81 two-byte letters", good, "classic", repeat("ä", 81), "Choose a name with 1–80 characters."},
        {"100000 bytes of base64", core::encode_base64(sized), "classic", "x", ""},
        {"100001 bytes, not even base64", std::string(100001, '#'), "classic", "x", "Skin PNG is too large."},
        {"a data URL", std::string(png_data_url_prefix) + good, "classic", "x", "Invalid skin PNG."},
        {"not base64", "####", "classic", "x", "Invalid skin PNG."},
        {"a JPEG of 64 × 64", core::encode_base64(test::draw_skin_file({.format = "JPEG"})), "classic", "x",
         "Invalid skin PNG."},
        {"a PNG of 64 × 32", core::encode_base64(test::draw_skin_file({.height = 32})), "classic", "x",
         "Creator skins must be 64 × 64 pixels."},
        {"a PNG cut short", core::encode_base64(skin_png.substr(0, skin_png.size() / 2)), "classic", "x",
         "Invalid skin PNG."},
    };
    std::size_t kept = 0;
    for (const Row& row : rows) {
        const auto outcome = call("save_created_skin", {{"dataBase64", row.data}, {"variant", row.variant}, {"label", row.label}});
        if (row.refused.empty()) {
            EXPECT_EQ(outcome.code, 0) << row.name << ": " << outcome.out;
            ++kept;
        } else {
            EXPECT_EQ(outcome.out, std::string(row.refused) + "\n") << row.name;
        }
        // Checked after every row: the count grows by one for a kept skin and stands still for a
        // refused one.
        EXPECT_EQ(saved_skins().size(), kept) << row.name;
    }
}

// Unlike saving, exporting passes the bytes through unchanged, extra chunk included, and needs no
// signed-in account.
TEST_F(SkinCallTest, ExportWritesTheReceivedBytesToAPngPath) {
    const std::string received = png_with_extra_chunk(skin_png, 40);
    const std::string data = core::encode_base64(received);
    temp.write("out/old.PNG", "old content that is longer than nothing");
    // The second name shows that the extension is matched without regard to case and that an
    // existing file is replaced completely.
    for (const std::string_view name : {"out/skin.png", "out/old.PNG"}) {
        EXPECT_EQ(answer("export_created_skin", {{"path", (temp / name).string()}, {"dataBase64", data}}), "null");
        EXPECT_EQ(test::TempDir::read(temp / name), received) << name;
    }
    struct Row {
        std::string path;
        std::string data;
        std::string refused;
    };
    // The first three rows carry bad data too, yet get the message about the extension, so the
    // path is checked first. A file named just ".png" has no extension, as its leading dot belongs
    // to the name. The last row has good data and fails only at writing.
    const Row rows[] = {
        {(temp / "out/skin.png.txt").string(), "####", "Skins are saved as .png files."},
        {(temp / "out/skin").string(), "####", "Skins are saved as .png files."},
        {(temp / "out/.png").string(), "####", "Skins are saved as .png files."},
        {(temp / "out/bad.png").string(), "####", "Invalid skin PNG."},
        {(temp / "missing/skin.png").string(), data, "No such file or directory (os error 2)"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(refusal("export_created_skin", {{"path", row.path}, {"dataBase64", row.data}}), row.refused) << row.path;
    }
    // A missing directory is not created, and the listing below shows that the refused exports
    // left no file behind.
    EXPECT_FALSE(std::filesystem::exists(temp / "missing"));
    EXPECT_EQ(test::names_in(temp / "out"), (std::vector<std::string>{"old.PNG", "skin.png"}));
}

// Starts with a signed-in account wearing one skin. The profile gives its address with http while
// the library keeps it with https, and the entry's id is the SHA-1 of the https form, so worn_id
// must be computed from worn_url.
class SavedSkinCallTest : public SkinCallTest {
protected:
    SavedSkinCallTest() {
        sign_in();
        profile.set_skins({FakeSkin{.state = "ACTIVE", .url = "http://skins.localhost/worn"}});
        worn_id = core::digest_hex(worn_url, "sha1").value();
    }
    const std::string worn_url = "https://skins.localhost/worn";
    std::string worn_id;
};

TEST_F(SavedSkinCallTest, RenameStoresTheLabelUnchangedAndAnswersTheState) {
    // Asking for the editor state puts the worn skin into the library; without this call there
    // would be no entry to rename.
    ASSERT_EQ(call("get_skin_editor_state").code, 0);
    // An empty label is accepted here, although save_created_skin refuses a blank one.
    const auto state = nlohmann::json::parse(answer("rename_saved_skin", {{"skinId", worn_id}, {"newLabel", ""}}));
    EXPECT_EQ(state["saved_skins"][0]["label"], "");
    EXPECT_EQ(saved_skins().at(0).label, "");

    const std::string before = test::TempDir::read(library_file());
    EXPECT_EQ(refusal("rename_saved_skin", {{"skinId", "nope"}, {"newLabel", "x"}}), "Saved skin not found");
    // Comparing the whole file shows that an unknown id leaves even the formatting and order
    // alone.
    EXPECT_EQ(test::TempDir::read(library_file()), before);
}

// The library is written by hand because two entries must share the worn address under different
// ids. Removal compares addresses, so "copy" is protected just like the entry whose id belongs to
// the address.
TEST_F(SavedSkinCallTest, RemoveRefusesEveryEntryOfTheWornAddressAndNothingElse) {
    temp.write("RUVO/skin_library.json",
               fmt::format(R"({{"by_account":{{"acc-1":[)"
                           R"({{"id":"{0}","label":"a","url":"{1}","variant":"classic","head_icon":"","added_at":1}},)"
                           R"({{"id":"copy","label":"b","url":"{1}","variant":"classic","head_icon":"","added_at":2}},)"
                           R"({{"id":"other","label":"c","url":"https://skins.localhost/other","variant":"classic","head_icon":"","added_at":3}}]}}}})",
                           worn_id, worn_url));
    for (const std::string& id : {worn_id, std::string("copy")}) {
        EXPECT_EQ(refusal("remove_saved_skin", {{"skinId", id}}), "Can't remove the skin you're currently wearing.") << id;
    }
    EXPECT_EQ(saved_skins().size(), 3u);
    // An id not in the list passes the test even while the worn address is kept.
    answer("remove_saved_skin", {{"skinId", "not-there"}});
    const auto state = nlohmann::json::parse(answer("remove_saved_skin", {{"skinId", "other"}}));
    // The worn entry and its copy remain, in their old order.
    ASSERT_EQ(state["saved_skins"].size(), 2u);
    EXPECT_EQ(state["saved_skins"][1]["id"], "copy");

    // Without an active skin nothing counts as worn.
    profile.set_skins({FakeSkin{.state = "INACTIVE", .url = "http://skins.localhost/worn"}});
    // The same id was refused above; only the profile's state has changed since, so the worn skin
    // is looked up anew for each removal.
    answer("remove_saved_skin", {{"skinId", "copy"}});
    ASSERT_EQ(saved_skins().size(), 1u);
    EXPECT_EQ(saved_skins()[0].id, worn_id);
}

TEST_F(SavedSkinCallTest, RemoveWithoutTheServicesChangesNothing) {
    ASSERT_EQ(call("get_skin_editor_state").code, 0);
    const std::string before = test::TempDir::read(library_file());
    // Pushed after the first call, which would otherwise take this answer itself and leave the
    // library without the worn skin.
    services.push(routes::minecraft_profile, {.status = 503});
    EXPECT_EQ(refusal("remove_saved_skin", {{"skinId", worn_id}}), "Could not load profile: 503 Service Unavailable");
    EXPECT_EQ(test::TempDir::read(library_file()), before);
}

}  // namespace
}  // namespace ruvo::skins::call_test
