#pragma once
// Small shader-pack folders for the tests: a game folder in a temporary folder, pictures of a
// chosen size, and zip packs made by real tools.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::shaders::test_fixtures {

// A PNG file of one colour.
std::string png_bytes(std::uint32_t width, std::uint32_t height);

// "{width}x{height}" of a base64 PNG as ImageMagick's identify reads it.
std::string identified_size(const test::TempDir& temp, std::string_view base64_png);

class ShaderFolderTest : public test::TempDirTest {
protected:
    std::filesystem::path game() const { return temp / "game"; }
    std::filesystem::path packs() const { return game() / "shaderpacks"; }
    // Writes a file under the game folder.
    std::filesystem::path write(std::string_view relative, std::string_view content) const;
    // A zip pack in the shader folder made by Info-ZIP from `files`.
    std::filesystem::path zip_pack(std::string_view name, const test::FileList& files) const;
};

}  // namespace ruvo::shaders::test_fixtures
