/*
 * Checks how a relative path from a caller becomes a path inside the server folder, and how the
 * active world's folder is found from server.properties. The resolver tests the whole text first,
 * then the base folder, then the pieces from left to right, and the first failure decides the
 * answer. The world's name goes through name rules of its own before it is joined to the base.
 * Expected texts are compared exactly, so the tables fix the order of the checks as well as their
 * outcome.
 */
#include "server/files/server_paths.hpp"

#include <gtest/gtest.h>

#include "support/result_text.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::server {
namespace {

using test::error_of;

class ServerPaths : public test::TempDirTest {
protected:
    // `temp` belongs to the base class, so it is already built when this initialiser runs.
    std::filesystem::path base = temp / "local";
    void SetUp() override { std::filesystem::create_directories(base / "world/datapacks"); }
};

TEST_F(ServerPaths, ChecksTextThenBaseThenEachPieceInOrder) {
    const std::string piece180(180, 'p');
    const std::string text1024 = std::string(1023, 'a').insert(180, "/").substr(0, 1024);
    std::filesystem::create_directories(temp / "target");
    std::filesystem::create_directory_symlink(temp / "target", base / "linked");
    // The target does not exist, so a check that follows links would take this for a missing file
    // and let it pass.
    std::filesystem::create_symlink(temp / "missing", base / "dangling");
    // A reserved device name is refused in either case and with an extension, but only as the
    // whole stem: "console" and "COM10" pass. A piece may have 180 characters but not 181. Pieces
    // that do not exist are accepted, so a path for a new file can be resolved.
    const struct {
        std::string relative;
        std::string expected;
    } cases[] = {
        {"", "Invalid server-relative path."},
        {std::string(1025, 'a'), "Invalid server-relative path."},
        {"world\\level.dat", "Invalid server-relative path."},
        {"/world", "Invalid server file or folder name."},
        {"world/", "Invalid server file or folder name."},
        {"world//region", "Invalid server file or folder name."},
        {"world/./region", "Invalid server file or folder name."},
        {"world/../x", "Invalid server file or folder name."},
        {std::string(181, 'p'), "Invalid server file or folder name."},
        {"con.txt", "Invalid server file or folder name."},
        {"NUL", "Invalid server file or folder name."},
        {"LPT1", "Invalid server file or folder name."},
        {"COM10", "(success)"},
        {"console", "(success)"},
        {piece180, "(success)"},
        {"world/datapacks/new.zip", "(success)"},
        {"linked/x", "Linked server files or folders are not supported."},
        {"linked/..", "Linked server files or folders are not supported."},  // the first failing piece decides
        {"dangling", "Linked server files or folders are not supported."},
        {"missing/also-missing", "(success)"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(resolve_server_path(base, c.relative)), c.expected) << c.relative;
    // The length test counts bytes: exactly 1024 passes it (and then fails on the name rules only).
    EXPECT_NE(error_of(resolve_server_path(base, std::string(1024, 'a'))), "Invalid server-relative path.");
    EXPECT_EQ(*resolve_server_path(base, "world/datapacks/new.zip"), base / "world" / "datapacks" / "new.zip");
}

TEST_F(ServerPaths, ALinkedOrMissingBaseIsRefusedBeforeAnyPiece) {
    std::filesystem::create_directory_symlink(base, temp / "linked-base");
    // "con" would fail the name rules, so this answer shows that the base is looked at before the
    // pieces; the empty text below fails even earlier.
    EXPECT_EQ(error_of(resolve_server_path(temp / "linked-base", "con")), "Linked server directories are not supported.");
    EXPECT_EQ(error_of(resolve_server_path(temp / "linked-base", "")), "Invalid server-relative path.");
    const auto missing = error_of(resolve_server_path(temp / "absent", "world"));
    EXPECT_NE(missing.find("No such file"), std::string::npos) << missing;
}

TEST_F(ServerPaths, TheActiveWorldComesFromLevelName) {
    // Only an absent key falls back to "world"; a key with an empty value is an invalid name. The
    // value must be a single name, so "a/b" is refused although the resolver accepts paths with
    // slashes.
    const struct {
        std::string properties;
        std::string expected;
    } cases[] = {
        {"motd=x\n", "world"},
        {"level-name=Survival\n", "Survival"},
        {"level-name=\n", "Invalid server file or folder name."},
        {"level-name=a/b\n", "Invalid server file or folder name."},
        {"level-name=.hidden\n", "Invalid server file or folder name."},
    };
    for (const auto& c : cases) {
        temp.write("local/server.properties", c.properties);
        auto name = active_world_name(base);
        EXPECT_EQ(name ? *name : name.error(), c.expected) << c.properties;
    }
    temp.write("local/server.properties", "motd=x\n");
    EXPECT_EQ(*resolve_property_path(base), base / "world");
    // A missing file is an error and does not give the default name, unlike a file without the
    // key.
    std::filesystem::remove(base / "server.properties");
    EXPECT_NE(error_of(active_world_name(base)).find("No such file"), std::string::npos);
}

}  // namespace
}  // namespace ruvo::server
