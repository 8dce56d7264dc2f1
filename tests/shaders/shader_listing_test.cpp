/*
 * Checks which entries of the shader pack folder are listed and with what order, title, size,
 * active mark and cover. The tests write folders, zips and links into a game folder, then list it
 * afresh through listed() or cover_of(). The cover tests run the same source bytes through
 * shader_pack_cover() for the expected text, so they check which source was chosen. The two tests
 * on filling and cropping look at the picture itself.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/base64.hpp"
#include "core/json/json.hpp"
#include "desktop/image_file.hpp"
#include "desktop/png_encode.hpp"
#include "shader_fixtures.hpp"
#include "shaders/shader_cover.hpp"
#include "shaders/shader_pack_list.hpp"

namespace ruvo::shaders {
namespace {

namespace fs = std::filesystem;
using test_fixtures::png_bytes;

class ShaderListingTest : public test_fixtures::ShaderFolderTest {
protected:
    // A failed listing is recorded as a test failure and turned into an empty list, so the caller
    // never dereferences an error.
    ShaderPackList listed() {
        auto list = list_shader_packs_in(game());
        EXPECT_TRUE(list) << list.error();
        return list ? *list : ShaderPackList{};
    }
    // Every call lists again, so files written since the last call are seen. A pack without a
    // cover and a pack that is not listed both give nullopt; the added failure keeps the second
    // from passing as the first.
    std::optional<std::string> cover_of(std::string_view name) {
        for (const auto& pack : listed().shaders) {
            if (pack.name == name) return pack.cover_png_base64;
        }
        ADD_FAILURE() << name << " is not listed";
        return std::nullopt;
    }
    // The local cover that the listing makes of `bytes`, to compare covers by their source.
    static std::string cover_made_of(std::string_view bytes) { return shader_pack_cover(bytes).value_or("none"); }
};

TEST_F(ShaderListingTest, KeepsPacksSortsThemWithoutCaseAndMeasuresThem) {
    // Plain byte order would give A.zip, Pack.ZIP, b.zip, c. The expected A.zip, b.zip, c,
    // Pack.ZIP holds only when case is ignored, and Pack.ZIP also needs its extension matched
    // without case.
    zip_pack("b.zip", {{"shaders/final.fsh", "b"}});
    zip_pack("A.zip", {{"shaders/final.fsh", "a"}});
    zip_pack("Pack.ZIP", {{"shaders/final.fsh", "p"}});
    write("shaderpacks/c/shaders/final.fsh", "12345");
    write("shaderpacks/c/shaders/lang/en.lang", "123");
    // None of these three may be listed: a loose file, a name where .zip is not the last
    // extension, and a folder that starts with a dot.
    write("shaderpacks/readme.txt", "not a pack");
    write("shaderpacks/pack.zip.bak", "not a pack");
    write("shaderpacks/.cache/x.zip", "hidden");
    // The target is a proper folder pack and alias.zip leads to a proper zip, so only their being
    // links keeps both out of the list.
    write("elsewhere/Linked/shaders/final.fsh", "linked");
    fs::create_directory_symlink(game() / "elsewhere" / "Linked", packs() / "Linked");
    fs::create_symlink(packs() / "A.zip", packs() / "alias.zip");
    // A link inside a folder pack counts nothing.
    fs::create_directory_symlink(game() / "elsewhere", packs() / "c" / "big");

    const auto list = listed();
    std::vector<std::pair<std::string, std::string>> names;
    for (const auto& pack : list.shaders) names.emplace_back(pack.name, pack.title);
    EXPECT_EQ(names, (std::vector<std::pair<std::string, std::string>>{
                         {"A.zip", "A"}, {"b.zip", "b"}, {"c", "c"}, {"Pack.ZIP", "Pack"}}));
    // A zip counts with the size of the archive on disk, not with that of its contents.
    EXPECT_EQ(list.shaders[0].bytes, fs::file_size(packs() / "A.zip"));
    // Pack c holds 5 + 3 = 8 bytes. Following its link would add the 6 bytes of "linked" and give
    // 14.
    EXPECT_EQ(list.shaders[2].bytes, 8u);
    EXPECT_EQ(list.notice, std::nullopt);
}

TEST_F(ShaderListingTest, TitleIsTheNameWithoutItsLastExtension) {
    // Whatever follows the last dot is cut, even when it is part of a version: BSL_v8.2 becomes
    // BSL_v8, and a.b.c keeps a.b.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"BSL_v8.2", "BSL_v8"}, {"Complementary.zip", "Complementary"}, {"NoDots", "NoDots"}, {"a.b.c", "a.b"}};
    for (const auto& [name, title] : cases) EXPECT_EQ(pack_title(name), title) << name;
}

TEST_F(ShaderListingTest, AnswersInTheFrontEndsKeyOrderWithNulls) {
    // A folder needs no shaders directory inside to be listed, and its single byte gives the size
    // 1 below.
    write("shaderpacks/Folder/x.txt", "1");
    const auto text = json::write_record_compact(listed());
    // The whole text is compared, so renaming or reordering a field breaks this test, and so does
    // leaving out an empty one instead of writing null.
    EXPECT_EQ(text, R"({"shaders":[{"name":"Folder","title":"Folder","coverPngBase64":null,"bytes":1,)"
                    R"("active":false}],"activeName":null,"notice":null})");
}

TEST_F(ShaderListingTest, MissingFolderListsEmptyWithTheChoiceAndAFileInItsPlaceFails) {
    // The chosen name is reported even though no such pack exists.
    write("optionsshaders.txt", "shaderPack=Gone.zip\n");
    const auto list = listed();
    EXPECT_TRUE(list.shaders.empty());
    EXPECT_EQ(list.active_name, "Gone.zip");

    // The path now exists but is a plain file. Unlike a missing folder this is an error, with the
    // system's text for ENOTDIR, which is 20 on Linux.
    write("shaderpacks", "a file");
    const auto failed = list_shader_packs_in(game());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Not a directory (os error 20)");
}

TEST_F(ShaderListingTest, MarksTheChosenPackByExactName) {
    zip_pack("Pack.zip", {{"a", "a"}});
    zip_pack("pack (2).zip", {{"a", "a"}});
    write(".ruvo/active-shader.txt", "Pack.zip");
    const auto list = listed();
    // The lines below index both entries, so a shorter list has to end the test here.
    ASSERT_EQ(list.shaders.size(), 2u);
    EXPECT_EQ(list.shaders[0].name, "pack (2).zip") << "a space sorts before a dot";
    EXPECT_FALSE(list.shaders[0].active);
    EXPECT_TRUE(list.shaders[1].active);
}

TEST_F(ShaderListingTest, FolderCoverTakesTheBestRankUnderTheLimitAndLooksOneLevelDown) {
    const auto small = png_bytes(10, 10);
    const auto other = png_bytes(20, 10);
    // pack.png outranks icon.png, whichever was written first.
    write("shaderpacks/Ranked/icon.png", other);
    write("shaderpacks/Ranked/pack.png", small);
    // These 5 MiB of x are no picture. Had they been taken as the source, the cover would be
    // nullopt, so getting the cover of pack.jpg shows that the size ruled them out. That file
    // holds PNG data under a .jpg name, so the content decides the format.
    write("shaderpacks/TooBig/thumbnail.png", std::string(5 * 1024 * 1024, 'x'));
    write("shaderpacks/TooBig/pack.jpg", small);
    // One folder down is still searched; Deeper puts its logo two folders down, where it is not
    // found.
    write("shaderpacks/Nested/shaders/logo.png", small);
    write("shaderpacks/Deeper/a/b/logo.png", small);
    write("shaderpacks/NotAPicture/pack.png", "text, not a picture");
    write("shaderpacks/NotAPicture/icon.png", small);

    EXPECT_EQ(cover_of("Ranked"), cover_made_of(small));
    EXPECT_EQ(cover_of("TooBig"), cover_made_of(small));
    EXPECT_EQ(cover_of("Nested"), cover_made_of(small));
    EXPECT_EQ(cover_of("Deeper"), std::nullopt);
    // The first source found stays the source even when it is no picture.
    EXPECT_EQ(cover_of("NotAPicture"), std::nullopt);
}

TEST_F(ShaderListingTest, ZipCoverByBaseNameRankAndRecordedSize) {
    const auto small = png_bytes(10, 10);
    // The icon comes first in the archive, yet the cover must come from pack.png: rank decides,
    // not the order of entries.
    zip_pack("Ranked.zip", {{"assets/ICON.PNG", png_bytes(20, 10)}, {"pack.png", small}});
    zip_pack("Big.zip", {{"preview.png", std::string(cover_source_limit + 1, '\0')}});
    // Zeros after the picture bring the entry to exactly the limit, which is still allowed;
    // Big.zip is one byte over. The padding does not stop the picture from being decoded.
    zip_pack("Exact.zip", {{"preview.png", small + std::string(cover_source_limit - small.size(), '\0')}});
    EXPECT_EQ(cover_of("Ranked.zip"), cover_made_of(small));
    EXPECT_EQ(cover_of("Big.zip"), std::nullopt);
    EXPECT_NE(cover_of("Exact.zip"), std::nullopt);
}

// Sources are judged by their size and kind before a byte is read: a pipe would never end.
TEST_F(ShaderListingTest, AFolderCoverThatIsNoPlainFileIsPassedOver) {
    const auto small = png_bytes(10, 10);
    write("shaderpacks/Piped/pack.jpg", small);
    // Opening a pipe for reading waits for a writer, and none ever comes here, so a search that
    // opened it would hang instead of failing.
    ASSERT_EQ(::mkfifo((packs() / "Piped" / "thumbnail.png").c_str(), 0600), 0);
    EXPECT_EQ(cover_of("Piped"), cover_made_of(small));
}

// An entry whose directory record claims more than the limit is refused before a byte of it is
// inflated, even when its data is a small picture.
TEST_F(ShaderListingTest, ZipEntryRecordedOverTheLimitIsNotRead) {
    const auto pack = zip_pack("Lying.zip", {{"pack.png", png_bytes(10, 10)}});
    std::string bytes = test::TempDir::read(pack);
    // This signature starts a central directory record. The archive has one entry, so the first
    // match is the record of pack.png.
    const auto central = bytes.find(std::string("PK\x01\x02", 4));
    ASSERT_NE(central, std::string::npos);
    const std::uint32_t claimed = cover_source_limit + 1;
    // The uncompressed size sits 24 bytes into the record as four bytes, lowest first. They are
    // overwritten in place, so the archive keeps its length and its other offsets stay valid.
    for (int i = 0; i < 4; ++i) bytes[central + 24 + i] = static_cast<char>(claimed >> (8 * i));
    std::ofstream(pack, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_EQ(cover_of("Lying.zip"), std::nullopt);
}

TEST_F(ShaderListingTest, CoverFillsNinetySixSquareFromTheMiddle) {
    // To fill the square, 200x100 is in effect scaled to 192x96 and loses 48 columns on each side.
    const auto wide = shader_pack_cover(png_bytes(200, 100));
    ASSERT_TRUE(wide);
    EXPECT_EQ(test_fixtures::identified_size(temp, *wide), "96x96");
    const auto thin = shader_pack_cover(png_bytes(1, 3000));
    ASSERT_TRUE(thin);
    EXPECT_EQ(test_fixtures::identified_size(temp, *thin), "96x96");
    // A bare signature with no image behind it gives no cover rather than an error.
    EXPECT_EQ(shader_pack_cover("GIF89a but nothing more"), std::nullopt);
}

// A middle column of another colour must stay in the middle of the crop.
TEST_F(ShaderListingTest, CropKeepsTheCentre) {
    // The square crop keeps columns 50 to 149, so the red band at 90 to 109 lands at 40 to 59 of
    // it. Scaled by 0.96 it covers about 38 to 57 of the cover: 47 and 48 lie inside, 10 and 85
    // well outside.
    core::RgbaImage image{.width = 200, .height = 100};
    image.pixels.assign(200 * 100 * 4, 0);
    for (std::uint32_t y = 0; y < 100; ++y) {
        for (std::uint32_t x = 90; x < 110; ++x) {
            image.pixels[(y * 200 + x) * 4] = 255;
            image.pixels[(y * 200 + x) * 4 + 3] = 255;
        }
    }
    const auto cover = shader_pack_cover(*desktop::encode_png(image));
    ASSERT_TRUE(cover);
    const auto decoded = desktop::decode_image(*core::decode_base64(*cover), desktop::ImageFormat::png);
    ASSERT_TRUE(decoded);
    // Reads the red byte in row 48, halfway down the 96 rows, at four bytes a pixel.
    const auto red_at = [&](std::uint32_t x) { return decoded->pixels[(48 * 96 + x) * 4]; };
    EXPECT_GT(red_at(47), 200);
    EXPECT_GT(red_at(48), 200);
    EXPECT_LT(red_at(10), 10);
    EXPECT_LT(red_at(85), 10);
}

TEST_F(ShaderListingTest, FolderSizeSkipsLinks) {
    write("shaderpacks/P/a", std::string(1234, 'a'));
    write("shaderpacks/P/sub/b", std::string(10, 'b'));
    write("big/file", std::string(100000, 'c'));
    fs::create_directory_symlink(temp / "game" / "big", packs() / "P" / "link");
    // 1234 + 10 = 1244; the 100000 bytes behind the link are left out. A missing folder measures 0
    // instead of failing.
    EXPECT_EQ(folder_size(packs() / "P"), 1244u);
    EXPECT_EQ(folder_size(packs() / "missing"), 0u);
}

}  // namespace
}  // namespace ruvo::shaders
