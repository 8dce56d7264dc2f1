/*
 * Builds the shared test material: plain PNG pictures, zip packs and files in a temporary game
 * folder, and a size check that decodes base64 and asks an outside tool.
 */
#include "shader_fixtures.hpp"

#include <gtest/gtest.h>

#include "core/base64.hpp"
#include "desktop/png_encode.hpp"

namespace ruvo::shaders::test_fixtures {

namespace fs = std::filesystem;

std::string png_bytes(std::uint32_t width, std::uint32_t height) {
    core::RgbaImage image{.width = width, .height = height};
    // Four bytes per pixel; size_t keeps the product from overflowing 32 bits.
    image.pixels.assign(std::size_t{width} * height * 4, 0x80);
    auto png = desktop::encode_png(image);
    EXPECT_TRUE(png) << png.error();
    return png ? *png : std::string();
}

std::string identified_size(const test::TempDir& temp, std::string_view base64_png) {
    const auto bytes = core::decode_base64(base64_png);
    EXPECT_TRUE(bytes) << bytes.error();
    const auto file = temp.write("identify/cover.png", bytes ? *bytes : std::string());
    return test::run_tool_ok({"identify", "-format", "%wx%h", file.string()});
}

fs::path ShaderFolderTest::write(std::string_view relative, std::string_view content) const {
    return temp.write("game/" + std::string(relative), content);
}

fs::path ShaderFolderTest::zip_pack(std::string_view name, const test::FileList& files) const {
    const auto made = test::info_zip(temp, "made-" + std::string(name), files);
    // The archive is made outside the pack folder and then moved in. A rename doesn't create
    // missing parents, so the folder has to exist first.
    fs::create_directories(packs());
    const auto target = packs() / std::string(name);
    fs::rename(made, target);
    return target;
}

}  // namespace ruvo::shaders::test_fixtures
