/*
 * Exercises the folder the converter works in, on real directories and symlinks: the check that it
 * lies apart from the pack folder, the reset that empties it, and the search for the converter's
 * output. A reset has to refuse an overlap before it deletes anything, because emptying the
 * sandbox would then empty the player's packs as well.
 */
#include "resource_packs/conversion_sandbox.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace ruvo::resource_packs::conversion_sandbox_test {

namespace fs = std::filesystem;
using test::TempDir;
using test::names_in;

// The helpers are public because the case lambdas call them through a const Sandbox&, which the
// derived test classes could not do with protected members.
class Sandbox : public test::TempDirTest {
public:
    fs::path game() const { return temp / "game"; }
    fs::path sandbox() const { return game() / ".ruvo" / "resource-pack-sandbox"; }
    fs::path packs() const { return game() / "resourcepacks"; }
};

TEST_F(Sandbox, OverlapsAreFoundThroughLinksBeforeAnythingIsDeleted) {
    const struct {
        std::string what;
        std::function<void(const Sandbox&)> arrange;
        bool overlaps;
    } cases[] = {
        {"apart", [](const Sandbox& s) { fs::create_directories(s.packs()); }, false},
        {"no pack folder", [](const Sandbox&) {}, false},
        {"packs linked into the sandbox",
         [](const Sandbox& s) {
             fs::create_directories(s.sandbox() / "inner");
             fs::create_directories(s.game());
             // The two paths share no text beyond the game folder, so only resolving the link
             // shows that the packs lie inside the sandbox.
             fs::create_directory_symlink(s.sandbox() / "inner", s.packs());
         },
         true},
        {"sandbox linked to the packs",
         [](const Sandbox& s) {
             fs::create_directories(s.packs());
             fs::create_directories(s.sandbox().parent_path());
             fs::create_directory_symlink(s.packs(), s.sandbox());
         },
         true},
        {"missing sandbox whose parent is a link into the packs",
         [](const Sandbox& s) {
             // The sandbox does not exist yet, but it would be created as
             // resourcepacks/hidden/resource-pack-sandbox. The check therefore has to resolve the
             // part of the path that does exist.
             fs::create_directories(s.packs() / "hidden");
             fs::create_directory_symlink(s.packs() / "hidden", s.game() / ".ruvo");
         },
         true},
    };
    for (const auto& c : cases) {
        // Links left by the previous case would redirect the folders that this one arranges.
        fs::remove_all(game());
        c.arrange(*this);
        // Writing the file unconditionally would create the pack folder that the second case needs
        // missing.
        if (fs::exists(packs())) temp.write("game/resourcepacks/keep.txt", "keep");
        auto checked = check_sandbox_separation(sandbox(), packs());
        EXPECT_EQ(!checked, c.overlaps) << c.what;
        auto reset = reset_conversion_sandbox(game());
        if (c.overlaps) {
            ASSERT_FALSE(reset) << c.what;
            EXPECT_EQ(reset.error(), "Conversion sandbox overlaps the resource pack folder.") << c.what;
            EXPECT_EQ(TempDir::read(packs() / "keep.txt"), "keep") << c.what;
        } else {
            ASSERT_TRUE(reset) << c.what << ": " << reset.error();
            EXPECT_TRUE(fs::is_directory(*reset)) << c.what;
        }
    }
}

TEST_F(Sandbox, AResetRemovesALinkInsideButNotItsTarget) {
    temp.write("outside/precious.txt", "mine");
    temp.write("game/.ruvo/resource-pack-sandbox/old.log", "old");
    // A removal that followed this link would take precious.txt with it.
    fs::create_directory_symlink(temp / "outside", sandbox() / "Pack_converted");
    auto reset = reset_conversion_sandbox(game());
    ASSERT_TRUE(reset) << reset.error();
    EXPECT_TRUE(names_in(sandbox()).empty());
    EXPECT_EQ(TempDir::read(temp / "outside" / "precious.txt"), "mine");
}

TEST_F(Sandbox, TheOutputIsTheOneConvertedFolder) {
    // An output is a directory whose name ends in exactly _converted with something before it. So
    // x_converted fails as a file, _converted for having nothing in front, and Pack_Converted for
    // its capital letter.
    const struct {
        std::vector<std::string> folders;
        std::vector<std::string> files;
        std::string answer;  // a name, or the error
    } cases[] = {
        {{"Pack_converted", "Pack"}, {"converter.log"}, "Pack_converted"},
        {{"A_converted", "B_converted"}, {}, "Converter produced more than one pack."},
        {{}, {"x_converted"}, "Converter did not produce a copy."},
        {{"_converted", "Pack_Converted"}, {}, "Converter did not produce a copy."},
    };
    for (const auto& c : cases) {
        TempDir box;
        for (const auto& folder : c.folders) fs::create_directories(box / folder);
        for (const auto& file : c.files) box.write(file, "x");
        auto output = find_converter_output(box.path());
        EXPECT_EQ(output ? output->filename().string() : output.error(), c.answer);
    }
}

}  // namespace ruvo::resource_packs::conversion_sandbox_test
