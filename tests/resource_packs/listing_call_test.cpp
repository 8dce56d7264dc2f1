// list_resource_packs through ruvo-call against a pack folder made by real tools: the answer is
// compared byte for byte with a golden listing.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/base64.hpp"
#include "pack_call_fixture.hpp"
#include "resource_packs/pack_fingerprints.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::resource_packs::listing_calls_test {

namespace fs = std::filesystem;
using Json = nlohmann::json;

struct Size {
    std::uint32_t width, height;
    bool operator==(const Size&) const = default;
};

// The picture size in a PNG's header.
Size png_size(const std::string& base64) {
    const auto png = core::decode_base64(base64);
    EXPECT_TRUE(png && png->size() > 24 && png->starts_with("\x89PNG")) << base64;
    if (!png || png->size() <= 24) return {};
    const auto be32 = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>((*png)[at + i]);
        return value;
    };
    return {be32(16), be32(20)};
}

std::string golden(std::string_view name) { return test::TempDir::read(fs::path(RUVO_RP_GOLDEN_DIR) / name); }

class ListingCalls : public call_test::PackCallTest {
protected:
    void SetUp() override {
        PackCallTest::SetUp();
        make_pack_folder();
    }

    std::string list(std::string_view version) { return answer("list_resource_packs", {{"mcVersion", version}}); }

    void make_pack_folder() {
        const fs::path made = temp / "made";
        fs::create_directories(made);
        fs::create_directories(packs());
        const auto image = [&](std::string_view spec, std::string_view file) {
            test::run_tool_ok({"convert", "-size", std::string(spec), "gradient:red-blue", (made / file).string()});
            return test::TempDir::read(made / file);
        };
        const std::string cover_16 = image("16x16", "16.png");
        const std::string cover_128x32 = image("128x32", "128x32.png");
        const std::string jpeg_32 = image("32x32", "32.jpg");

        const fs::path a = test::info_zip(
            temp, "made/A.zip",
            {{"pack.mcmeta", R"({"pack":{"pack_format":46,"description":"\u00a7aGreen \u00a7lBold"}})"},
             {"pack.png", cover_16},
             {"assets/minecraft/lang/en_us.json", "{}"}});
        fs::rename(a, packs() / "A.zip");
        const fs::path b = test::python_zip(
            temp, "made/b.zip",
            {{"pack.mcmeta",
              R"({"pack":{"pack_format":15,"supported_formats":[15,34],"description":{"text":"A","extra":[{"text":"B"},"C"]}}})"},
             {"pack.png", cover_128x32, "stored"}});
        fs::rename(b, packs() / "b.zip");
        const fs::path locked = test::info_zip(
            temp, "made/Locked.zip",
            {{"pack.mcmeta", R"({"pack":{"pack_format":46,"description":"secret"}})"}, {"pack.png", cover_16}},
            {"-P", "hunter2"});
        fs::rename(locked, packs() / "Locked.zip");
        put("resourcepacks/c/pack.mcmeta", "\xef\xbb\xbf{\"pack\":{\"pack_format\":6,\"description\":\"Old\\tfolder\\npack\"}}");
        put("resourcepacks/c/pack.png", jpeg_32);
        put("resourcepacks/broken.zip", "this is no zip archive");
        put("resourcepacks/notes.txt", "not a pack");
        put("resourcepacks/Bare/readme.txt", "a folder without pack.mcmeta");
        put("elsewhere/Out/pack.mcmeta", R"({"pack":{"pack_format":46}})");
        test::run_tool_ok({"ln", "-s", "../elsewhere/Out", (packs() / "Out").string()});
        test::run_tool_ok({"ln", "-s", "c", (packs() / "Linked").string()});

        // c has copies for 1.20.1 and 1.21.4 (the first without a sidecar) and a stray file; b has
        // a failed conversion for 1.21.4.
        const auto c_id = pack_fingerprint(packs() / "c");
        ASSERT_TRUE(c_id) << c_id.error();
        const std::string c_store = ".ruvo/resource-pack-conversions/" + *c_id + "/";
        put(c_store + "1.21.4.zip", std::string(1234, 'z'));
        put(c_store + "1.21.4.json",
            R"({"created_unix":1700000000,"from_version":"1.16.5","to_version":"1.21.4","note":"Converted"})");
        put(c_store + "1.20.1.zip", std::string(99, 'z'));
        put(c_store + "notes.txt", "");
        put(c_store + "1.21.ZIP", "");
        const auto b_id = pack_fingerprint(packs() / "b.zip");
        ASSERT_TRUE(b_id) << b_id.error();
        put(".ruvo/resource-pack-conversions/" + *b_id + "/1.21.4.error", "  The converter stopped.\n");

        put("options.txt", "fov:0.5\nresourcePacks:[\"vanilla\",\"file/c\",\"file/A.zip\",\"file/Out\"]\n");
        put(".ruvo/resource-pack-sets.json",
            R"({"activeId":"rp-7","sets":[{"id":"rp-7","name":"Mine","packs":["A.zip","Gone.zip"]}]})");
    }
};

TEST_F(ListingCalls, TheListingForAVersionMatchesItsGolden) {
    const std::string listing = list("1.21.4");
    EXPECT_EQ(listing, golden("listing-1.21.4.json"));

    const Json parsed = Json::parse(listing);
    ASSERT_EQ(parsed["packs"].size(), 5u);
    EXPECT_EQ(png_size(parsed["packs"][0]["coverPngBase64"]), (Size{64, 64})) << "16 × 16 enlarged";
    EXPECT_EQ(png_size(parsed["packs"][1]["coverPngBase64"]), (Size{64, 16})) << "128 × 32 reduced";
    EXPECT_EQ(png_size(parsed["packs"][3]["coverPngBase64"]), (Size{64, 64})) << "a JPEG named pack.png";
}

TEST_F(ListingCalls, AVersionWithoutAKnownFormatCarriesTheNotice) {
    const std::string listing = list("1.21.12");
    EXPECT_EQ(listing, golden("listing-1.21.12.json"));
    EXPECT_EQ(Json::parse(listing)["notice"],
              "Minecraft 1.21.12 has no known resource-pack format, so packs are left untouched.");
}

using EmptyListing = call_test::PackCallTest;

TEST_F(EmptyListing, NoPackFolderGivesNoPacksAndAFileInItsPlaceFailsTheListing) {
    EXPECT_EQ(answer("list_resource_packs", {{"mcVersion", ""}}),
              R"({"mcVersion":"","packs":[],"notice":null,"superseded":false,"activeSetId":"all","sets":[]})");
    put("resourcepacks", "a file where the folder should be");
    EXPECT_EQ(refusal("list_resource_packs", {{"mcVersion", "1.21.4"}}), "Not a directory (os error 20)");
}

}  // namespace ruvo::resource_packs::listing_calls_test
