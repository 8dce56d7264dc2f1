/*
 * Checks the path helpers against real folders and symbolic links, apart from the joining of
 * relative paths, which works on names alone. The fixtures derive from TempDirTest and build their
 * trees under `temp`. The recurring question is whether a link is followed: path_is_within
 * resolves links before comparing, while is_reparse_point and something_at look at the link
 * itself.
 */
#include "core/paths.hpp"

#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace ruvo::core {
namespace {

namespace fs = std::filesystem;

TEST(JoinSafeRelativePath, JoinsOrdinaryNamesByWindowsRules) {
    const fs::path base = "/games/instance";
    // nullopt means refused. Both slashes separate names, and empty or `.` parts are dropped, but
    // at least one name must remain, so `././/.\` is refused. `..` is refused even where the
    // result would stay inside the base, as in `mods/../a.jar`. A leading separator or a drive is
    // refused as well, and each name must pass on its own, which rules out `a.` and `a:b`.
    const struct {
        const char* relative;
        std::optional<fs::path> joined;
    } cases[] = {
        {"mods/a.jar", base / "mods" / "a.jar"},
        {"mods\\a.jar", base / "mods" / "a.jar"},
        {"./mods/a.jar", base / "mods" / "a.jar"},
        {"mods//a.jar/", base / "mods" / "a.jar"},
        {"mods/./a.jar", base / "mods" / "a.jar"},
        {"a.jar", base / "a.jar"},
        {".minecraft\\options.txt", base / ".minecraft" / "options.txt"},
        {"mods/../a.jar", std::nullopt},
        {"../a.jar", std::nullopt},
        {"mods/..", std::nullopt},
        {"/a.jar", std::nullopt},
        {"\\a.jar", std::nullopt},
        {"C:a.jar", std::nullopt},
        {"c:\\a.jar", std::nullopt},
        {"\\\\server\\share\\a.jar", std::nullopt},
        {"//?/C:/a.jar", std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
        {"././/.\\", std::nullopt},
        {"mods/a.", std::nullopt},
        {"mods/a:b", std::nullopt},
        {"mods/bad\x01name", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(join_safe_relative_path(base, c.relative), c.joined) << c.relative;
    }
}

class PathIsWithin : public test::TempDirTest {
protected:
    // `escape` leads out of data and `alias` leads into it, so a comparison of the unresolved
    // paths would get both wrong.
    void SetUp() override {
        temp.write("data/mods/a.jar", "a");
        temp.write("data2/b.jar", "b");
        temp.write("outside/secret", "s");
        fs::create_directory_symlink(temp / "outside", temp / "data" / "escape");
        fs::create_directory_symlink(temp / "data" / "mods", temp / "alias");
    }
};

TEST_F(PathIsWithin, ComparesResolvedPathsComponentByComponent) {
    // A root contains itself. A missing path or root gives false, so false does not prove that a
    // path lies elsewhere. The root is resolved too: `data/escape` becomes `outside`, which then
    // contains `outside`.
    const struct {
        const char* path;
        const char* root;
        bool within;
    } cases[] = {
        {"data", "data", true},
        {"data/mods/a.jar", "data", true},
        {"data/mods/../mods/a.jar", "data", true},
        {"alias/a.jar", "data", true},    // a link from outside into the root
        {"data2/b.jar", "data", false},   // a sibling whose name begins with the root's
        {"data/escape/secret", "data", false},
        {"data/missing", "data", false},
        {"data/mods/a.jar", "missing", false},
        {"outside", "data/escape", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path_is_within(temp / c.path, temp / c.root), c.within) << c.path << " in " << c.root;
    }
}

class IsReparsePoint : public test::TempDirTest {};

TEST_F(IsReparsePoint, SeesLinksWithoutFollowingThem) {
    temp.write("folder/file", "x");
    fs::create_directory_symlink(temp / "folder", temp / "folder-link");
    fs::create_symlink(temp / "folder" / "file", temp / "file-link");
    fs::create_symlink(temp / "nowhere", temp / "dangling");
    // Comparing with false also demands that there was no error. EXPECT_FALSE on the result would
    // instead pass when the call failed, which is what the next test uses it for.
    EXPECT_EQ(is_reparse_point(temp / "folder"), false);
    EXPECT_EQ(is_reparse_point(temp / "folder" / "file"), false);
    EXPECT_EQ(is_reparse_point(temp / "folder-link"), true);
    EXPECT_EQ(is_reparse_point(temp / "file-link"), true);
    // The target does not exist, so a check that followed the link would find nothing here.
    EXPECT_EQ(is_reparse_point(temp / "dangling"), true);
}

TEST_F(IsReparsePoint, ReportsTheSystemErrorForAMissingPath) {
    const auto result = is_reparse_point(temp / "missing");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "No such file or directory (os error 2)");
}

class SomethingAt : public test::TempDirTest {};

TEST_F(SomethingAt, ALinkCountsAsItselfAndAnUnreadablePlaceIsTakenOnlyWhenChoosing) {
    temp.write("file", "x");
    fs::create_symlink(temp / "nowhere", temp / "dangling");
    // The two functions part only when the place can't be examined. A name of 300 bytes exceeds
    // the usual limit of 255, so the lookup fails without saying that nothing is there:
    // something_at answers false, place_may_be_taken answers true, and a caller choosing a new
    // name moves on.
    const struct {
        fs::path path;
        bool something;
        bool may_be_taken;
    } cases[] = {
        {temp / "file", true, true},
        {temp / "dangling", true, true},
        {temp / "missing", false, false},
        {temp / "file" / "below", false, false},      // not a folder: nothing there
        {temp / std::string(300, 'n'), false, true},  // the name is too long to look at
    };
    for (const auto& c : cases) {
        EXPECT_EQ(something_at(c.path), c.something) << c.path;
        EXPECT_EQ(place_may_be_taken(c.path), c.may_be_taken) << c.path;
    }
}

}  // namespace
}  // namespace ruvo::core
