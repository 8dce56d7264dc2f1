#include "resource_packs/pack_cover.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/base64.hpp"
#include "desktop/image_file.hpp"
#include "resource_packs/pack_metadata.hpp"
#include "resource_packs/pack_paths.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::resource_packs::pack_cover_test {

namespace fs = std::filesystem;

core::RgbaImage decoded_cover(const std::optional<std::string>& base64) {
    const auto png = core::decode_base64(base64.value()).value();
    EXPECT_TRUE(png.starts_with("\x89PNG\r\n\x1a\n"));
    return desktop::decode_image(png, desktop::ImageFormat::png).value();
}

// A PNG whose header declares `width` x `height` and whose pixels are missing: what a crafted
// cover costs before any decoding.
std::string png_header_only(std::uint32_t width, std::uint32_t height) {
    const auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    const std::string body = "IHDR" + be32(width) + be32(height) + std::string("\x08\x06\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + body + be32(test::crc32_of(body));
}

TEST(CoverSizes, PicturesFitSixtyFourSquareKeepingTheirProportions) {
    struct Case {
        std::uint32_t width, height;
        CoverSize fitted;
    };
    const Case cases[] = {
        {16, 16, {64, 64}}, {128, 32, {64, 16}}, {64, 64, {64, 64}}, {3, 2, {64, 43}},
        {100, 30, {64, 19}}, {1, 1000, {1, 64}}, {1000, 1, {64, 1}},  {40, 20, {64, 32}},
    };
    for (const auto& [width, height, fitted] : cases) EXPECT_EQ(fitted_cover_size(width, height), fitted) << width << "x" << height;
}

class PackCovers : public ::testing::Test {
protected:
    test::TempDir game;
    fs::path packs = pack_folder(game.path());

    // A folder pack whose pack.png ImageMagick draws from `spec`.
    void add_pack(const std::string& name, const std::vector<std::string>& drawing) {
        fs::create_directories(packs / name);
        game.write("resourcepacks/" + name + "/pack.mcmeta", R"({"pack":{"pack_format":15}})");
        std::vector<std::string> argv{"convert"};
        argv.insert(argv.end(), drawing.begin(), drawing.end());
        test::run_tool_ok(argv);
    }
    std::string picture(const std::string& name) const { return (packs / name / "pack.png").string(); }
    std::optional<std::string> cover(std::string_view name) const {
        return read_pack_metadata(game.path(), packs, name, "1.20.1").value().cover_png_base64;
    }
};

TEST_F(PackCovers, CoversAreScaledToFitAndAlwaysPng) {
    add_pack("Small", {"-size", "16x16", "xc:#ff0000", "PNG32:" + picture("Small")});
    add_pack("Wide", {"-size", "128x32", "xc:#00ff00", "PNG32:" + picture("Wide")});
    add_pack("Photo", {"-size", "40x20", "xc:#0000ff", "jpg:" + picture("Photo")});
    add_pack("Exact", {"-size", "64x64", "pattern:checkerboard", "PNG32:" + picture("Exact")});

    const auto small = decoded_cover(cover("Small"));
    EXPECT_EQ(small.width, 64u);
    EXPECT_EQ(small.height, 64u);
    EXPECT_EQ(std::vector<std::uint8_t>(small.pixels.begin(), small.pixels.begin() + 4),
              (std::vector<std::uint8_t>{255, 0, 0, 255}));

    const auto wide = decoded_cover(cover("Wide"));
    EXPECT_EQ(wide.width, 64u);
    EXPECT_EQ(wide.height, 16u);

    const auto photo = decoded_cover(cover("Photo"));
    EXPECT_EQ(photo.width, 64u);
    EXPECT_EQ(photo.height, 32u);

    // A picture of the cover's size is taken as it is, not filtered.
    const auto source = desktop::decode_image(test::TempDir::read(picture("Exact")), desktop::ImageFormat::png).value();
    EXPECT_EQ(decoded_cover(cover("Exact")), source);

    const auto zip = test::info_zip(game, "Zipped.zip", {{"pack.mcmeta", "{}"}, {"pack.png", test::TempDir::read(picture("Wide"))}});
    fs::rename(zip, packs / "Zipped.zip");
    EXPECT_EQ(decoded_cover(cover("Zipped.zip")).height, 16u);
}

TEST_F(PackCovers, APictureThatCannotBeShownIsNoCoverAndNoError) {
    add_pack("Valid", {"-size", "16x16", "xc:#ff0000", "PNG32:" + picture("Valid")});
    const std::string valid = test::TempDir::read(picture("Valid"));
    const struct {
        std::string name;
        std::string bytes;
    } cases[] = {
        {"Text", "not a picture at all"},
        {"Cut", valid.substr(0, valid.size() / 2)},
        {"Huge", png_header_only(20000, 20000)},
        {"Targa", std::string("\0\0\x02\0\0\0\0\0\0\0\0\0\x01\0\x01\0\x20\x08\xff\0\0\xff", 22)},
        {"Oversized", valid + std::string(max_cover_bytes + 1 - valid.size(), '\0')},
    };
    for (const auto& [name, bytes] : cases) {
        game.write("resourcepacks/" + name + "/pack.mcmeta", "{}");
        game.write("resourcepacks/" + name + "/pack.png", bytes);
        EXPECT_EQ(cover(name), std::nullopt) << name;
    }
    EXPECT_NE(cover("Valid"), std::nullopt);
    game.write("resourcepacks/Valid/pack.png", valid + std::string(max_cover_bytes - valid.size(), '\0'));
    EXPECT_NE(cover("Valid"), std::nullopt);  // at the ceiling, trailing padding and all
    fs::create_directories(packs / "Folder" / "pack.png");
    EXPECT_EQ(cover("Folder"), std::nullopt);
}

}  // namespace ruvo::resource_packs::pack_cover_test
