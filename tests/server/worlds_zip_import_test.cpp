/*
 * Runs import_world_zip on archives made by several zip tools and checks what lands in the stage
 * folder or which message comes back. The cases cover locating the world root, filtering its
 * files, refusing paths and links, and the size limits. Every import starts with an empty stage,
 * so one test can try many archives in a row.
 */
#include "server/worlds/world_zip_import.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/result_text.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::server {
namespace {

using test::error_of;

class WorldZipImport : public test::TempDirTest {
protected:
    std::filesystem::path stage = temp / "stage";
    void SetUp() override { std::filesystem::create_directories(stage); }
    Result<void> import(const std::filesystem::path& archive) {
        // Clears what the previous archive left, so that staged() reports this import alone.
        std::filesystem::remove_all(stage);
        std::filesystem::create_directories(stage);
        return import_world_zip(archive, stage);
    }
    std::vector<std::string> staged() const {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(stage))
            if (entry.is_regular_file()) out.push_back(entry.path().lexically_relative(stage).generic_string());
        // Iteration order is unspecified; sorting lets the tests compare with a fixed list.
        std::ranges::sort(out);
        return out;
    }
};

TEST_F(WorldZipImport, ExtractsTheWorldRootToTheTopWithEveryCompressionMethod) {
    // With level.dat at the top, the archive root is the world root. session.lock and notes.txt
    // are left behind, while level.dat_old is kept.
    const test::FileList top = {{"level.dat", "L"}, {"region/r.0.0.mca", "region data"}, {"session.lock", "x"},
                                {"notes.txt", "skipped"}, {"level.dat_old", "old"}};
    ASSERT_TRUE(import(test::info_zip(temp, "top.zip", top)));
    EXPECT_EQ(staged(), (std::vector<std::string>{"level.dat", "level.dat_old", "region/r.0.0.mca"}));

    // The folder holding level.dat becomes the root: its prefix is stripped, so "saves/My
    // World/DIM-1/region/r.mca" lands at "DIM-1/region/r.mca". Files beside it are ignored.
    const test::FileList nested = {{"saves/My World/level.dat", "L"}, {"saves/My World/DIM-1/region/r.mca", "nether"},
                                   {"saves/other/readme.txt", "beside the root"}, {"loose.txt", "beside"}};
    for (const auto* method : {"Deflate64", "BZip2", "LZMA", "Deflate"}) {
        ASSERT_EQ(error_of(import(test::seven_zip(temp, std::string(method) + ".zip", nested, method))), "(success)") << method;
        EXPECT_EQ(staged(), (std::vector<std::string>{"DIM-1/region/r.mca", "level.dat"})) << method;
        EXPECT_EQ(test::TempDir::read(stage / "DIM-1/region/r.mca"), "nether");
    }
    // Two compression methods within one archive, so the method has to be honoured per entry.
    ASSERT_TRUE(import(test::python_zip(temp, "py.zip", {{"w/level.dat", "L", "lzma"}, {"w/data/raids.dat", "R", "bzip2"}})));
    EXPECT_EQ(staged(), (std::vector<std::string>{"data/raids.dat", "level.dat"}));
}

TEST_F(WorldZipImport, RefusesAnythingButOneWorldAndUnsafeEntries) {
    // "region" is the first component and the loop adds 47 more, giving 48, the deepest path
    // accepted; deep49 is one past it.
    std::string deep48 = "region", deep49;
    for (int i = 1; i < 48; ++i) deep48 += "/d";
    deep49 = deep48 + "/d";
    // The expected messages also pin the order of the checks. "w\level.dat" does not count as a
    // level.dat inside w, so it fails the one-world rule before its backslash is reported.
    // Climbing, absolute and drive names are refused even where a harmless file outside the root
    // would merely be skipped. "region/../region/x" would end up inside the root, yet it is still
    // refused, with the message for invalid names.
    const struct {
        const char* what;
        std::vector<test::PyEntry> entries;
        std::string expected;
    } cases[] = {
        {"no level.dat", {{"region/r.mca", "x"}}, "Archive must contain exactly one world with level.dat."},
        {"two worlds", {{"a/level.dat", "x"}, {"b/level.dat", "x"}}, "Archive must contain exactly one world with level.dat."},
        {"a backup inside the world", {{"level.dat", "x"}, {"backup/level.dat", "x"}},
         "Archive must contain exactly one world with level.dat."},
        {"backslash separators", {{"w\\level.dat", "x"}}, "Archive must contain exactly one world with level.dat."},
        {"a climbing name outside the root", {{"w/level.dat", "x"}, {"../x", "x"}},
         "World archive contains an unsafe path or symbolic link."},
        {"a backslash anywhere", {{"level.dat", "x"}, {"other\\x", "x"}}, "World archive contains an unsafe path or symbolic link."},
        {"an absolute name", {{"level.dat", "x"}, {"/etc/x", "x"}}, "World archive contains an unsafe path or symbolic link."},
        {"a drive", {{"level.dat", "x"}, {"C:x", "x"}}, "World archive contains an unsafe path or symbolic link."},
        {"a step back inside the root", {{"level.dat", "x"}, {"region/../region/x", "x"}}, "Invalid server file or folder name."},
        {"a bad name", {{"level.dat", "x"}, {"region/a:b", "x"}}, "Invalid server file or folder name."},
        {"48 components", {{"level.dat", "x"}, {deep48, "x"}}, "(success)"},
        {"49 components", {{"level.dat", "x"}, {deep49, "x"}}, "World archive paths are too deep."},
        {"two entries of one name", {{"level.dat", "x"}, {"region/r", "1"}, {"region/r", "2"}},
         "World archive contains duplicate file paths."},
    };
    int n = 0;
    // The counter gives each case its own archive name.
    for (const auto& c : cases)
        EXPECT_EQ(error_of(import(test::python_zip(temp, "case" + std::to_string(n++) + ".zip", c.entries))), c.expected) << c.what;
}

TEST_F(WorldZipImport, RefusesSymlinkEntries) {
    const auto tree = test::stage_files(temp, "tree", {{"level.dat", "x"}});
    std::filesystem::create_symlink("/etc/passwd", tree / "region");
    const auto archive = temp / "link.zip";
    // -y stores the link itself; without it zip would follow the link and pack the target's
    // contents.
    test::run_tool_ok({"zip", "-q", "-r", "-y", archive.string(), "."}, tree);
    EXPECT_EQ(error_of(import(archive)), "World archive contains an unsafe path or symbolic link.");
    // Beyond the message, nothing may have been created at the link's path.
    EXPECT_FALSE(std::filesystem::exists(stage / "region"));
}

TEST_F(WorldZipImport, RefusesArchivesOverTwoGigabytesBeforeOpeningThem) {
    // ftruncate sets the length without writing data, so a file of 2 GB takes hardly any disk
    // space or time on filesystems with sparse files.
    const auto make_sparse = [&](std::string_view name, off_t size) {
        const auto path = temp / name;
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
        EXPECT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
        return path;
    };
    // A file of exactly the limit passes the size check and is refused only because it is not a
    // ZIP. One byte more gets the size message instead, which shows that the size is checked
    // first.
    EXPECT_EQ(error_of(import(make_sparse("exact.zip", off_t(world_zip_size_limit)))),
              "Choose a Java world folder or ZIP archive.");
    EXPECT_EQ(error_of(import(make_sparse("over.zip", off_t(world_zip_size_limit) + 1))),
              "World ZIP exceeds the 2 GB archive limit.");
    EXPECT_EQ(error_of(import(temp.write("text.zip", "just some text"))), "Choose a Java world folder or ZIP archive.");
    // The system's own error text must survive in the message for a missing file.
    EXPECT_NE(error_of(import(temp / "absent.zip")).find("No such file"), std::string::npos);
}

TEST_F(WorldZipImport, AnEntryThatLiesAboutItsSizeIsRefused) {
    const auto archive = test::python_zip(temp, "lie.zip", {{"level.dat", "0123456789", "deflated"}});
    // Announce 4 bytes in both headers: the data inflates to more.
    std::string bytes = test::TempDir::read(archive);
    for (const std::string& signature : {std::string("PK\x03\x04", 4), std::string("PK\x01\x02", 4)}) {
        const auto at = bytes.find(signature);
        ASSERT_NE(at, std::string::npos);
        // The uncompressed size sits 22 bytes into a local header and 24 bytes into a central one;
        // the signature's third byte tells them apart.
        const std::size_t size_field = at + (signature[2] == '\x03' ? 22 : 24);
        // Four bytes in little-endian order spell 4, against the ten bytes really stored. The
        // explicit length keeps the zero bytes in the string.
        bytes.replace(size_field, 4, std::string("\x04\0\0\0", 4));
    }
    const auto lying = temp.write("lying.zip", bytes);
    const auto refused = error_of(import(lying));
    // The wording is left open: the import just has to fail and give some reason.
    EXPECT_NE(refused, "(success)");
    EXPECT_FALSE(refused.empty());
}

}  // namespace
}  // namespace ruvo::server
