// Extraction into a folder: what lands there, and what never leaves it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/zip/extract.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::core::zip {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

// The target lies one level inside temp, so a file that climbs out of it by one step lands where a
// test can look for it.
class ZipExtract : public test::TempDirTest {
protected:
    fs::path target() const { return temp / "target"; }

    // A failure to open and a failure to extract come back through the same Result. Repeated calls
    // within a test write into the same target, so a later call meets what an earlier one left
    // there.
    Result<ExtractSummary> extract_file(const fs::path& path, const ExtractOptions& options = {}) {
        auto archive = Archive::open(path);
        if (!archive) return fail(archive.error());
        return extract(*archive, target(), options);
    }

    std::vector<std::string> target_listing() const {
        std::vector<std::string> names;
        // A refused archive may leave no target folder, and the directory iterator would throw on
        // a missing one.
        if (!fs::exists(target())) return names;
        for (const auto& item : fs::recursive_directory_iterator(target())) {
            names.push_back(fs::relative(item.path(), target()).string());
        }
        // Directory iteration has no fixed order, so the names are sorted to compare with a fixed
        // list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ZipExtract, FilesFoldersModesAndTimes) {
    const auto folder = test::stage_files(temp, "tree", {{"bin/run.sh", "#!/bin/sh\n"}, {"data/a.txt", "alpha"}, {"empty/", ""}});
    fs::permissions(folder / "bin/run.sh", fs::perms(0755));
    test::run_tool_ok({"touch", "-d", "@1600000000", "data/a.txt"}, folder);
    const auto path = temp / "tree.zip";
    test::run_tool_ok({"zip", "-r", "-q", path.string(), "."}, folder);

    auto summary = extract_file(path);
    ASSERT_TRUE(summary) << summary.error();
    // The folders are bin, data and empty. The bytes are the 10 of the script, its newline
    // included, plus the 5 of "alpha".
    EXPECT_EQ(summary->files, 2u);
    EXPECT_EQ(summary->directories, 3u);
    EXPECT_EQ(summary->bytes, 15u);
    EXPECT_EQ(target_listing(), (std::vector<std::string>{"bin", "bin/run.sh", "data", "data/a.txt", "empty"}));
    EXPECT_EQ(test::TempDir::read(target() / "data/a.txt"), "alpha");
    struct stat info {};
    ASSERT_EQ(::stat((target() / "bin/run.sh").c_str(), &info), 0);
    // Only the three execute bits are compared; the read and write bits are left open.
    EXPECT_EQ(info.st_mode & 0111, 0111u);
    ASSERT_EQ(::stat((target() / "data/a.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, 1600000000);
}

TEST_F(ZipExtract, NamesLeavingTheTargetRefuseTheWholeArchive) {
    // Python's zipfile writes names as given, which is how such archives come about.
    for (const std::string name : {"../evil.txt", "/abs.txt", "C:evil.txt", "sub\\..\\..\\evil.txt"}) {
        // The good entry comes first, so an extractor that checked each name just before writing
        // it would leave good.txt behind.
        const auto path = test::python_zip(temp, "slip.zip", {{"good.txt", "fine"}, {name, "evil"}});
        auto summary = extract_file(path);
        ASSERT_FALSE(summary) << name;
        EXPECT_THAT(summary.error(), HasSubstr("Refusing entry " + name)) << summary.error();
        // Checked before anything was written: not even the good entry is there.
        EXPECT_TRUE(target_listing().empty()) << name;
        // Seen from the target, both "../evil.txt" and "sub\\..\\..\\evil.txt" lead to this path.
        EXPECT_FALSE(fs::exists(temp / "evil.txt"));
    }
}

TEST_F(ZipExtract, SymlinkEntriesAreRefusedOrSkippedButNeverCreated) {
    const auto folder = test::stage_files(temp, "links", {{"a.txt", "a"}});
    fs::create_symlink("../../../../etc/passwd", folder / "escape");
    const auto path = temp / "links.zip";
    // With -y, zip stores the link itself; without it, zip would follow the link and store the
    // file behind it.
    test::run_tool_ok({"zip", "-q", "-y", path.string(), "a.txt", "escape"}, folder);

    auto refused = extract_file(path);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Refusing entry escape: it is a symbolic link");

    // Skipping lets the rest of the archive through: a.txt is written and the link shows up in the
    // count alone.
    auto skipped = extract_file(path, {.links = LinkEntries::skip});
    ASSERT_TRUE(skipped) << skipped.error();
    EXPECT_EQ(skipped->skipped_links, 1u);
    EXPECT_EQ(target_listing(), std::vector<std::string>{"a.txt"});
}

TEST_F(ZipExtract, LinksAlreadyInTheTargetAreNotFollowed) {
    const auto outside = temp / "outside";
    fs::create_directories(outside);
    fs::create_directories(target());
    // Both links point out of the target, one as a folder on the way to an entry and one in the
    // place of a file. Following either would change something in outside.
    fs::create_directory_symlink(outside, target() / "sub");
    temp.write("outside/secret.txt", "keep");
    fs::create_symlink(outside / "secret.txt", target() / "file.txt");
    const auto into_link = test::python_zip(temp, "into.zip", {{"sub/new.txt", "x"}});
    const auto over_link = test::python_zip(temp, "over.zip", {{"file.txt", "replaced"}});

    auto through = extract_file(into_link);
    ASSERT_FALSE(through);
    // The link leads to a real folder, yet it does not count as one here, so nothing is written
    // through it.
    EXPECT_THAT(through.error(), HasSubstr("Could not extract sub/new.txt: sub is not a folder"));
    EXPECT_FALSE(fs::exists(outside / "new.txt"));

    // By default a name that is already taken makes the extraction fail, and a link counts as
    // taken.
    auto kept = extract_file(over_link);
    ASSERT_FALSE(kept);
    EXPECT_THAT(kept.error(), HasSubstr("Could not extract file.txt"));

    // Replacing swaps the link for a regular file. Had the write gone through the link, secret.txt
    // would now hold "replaced".
    auto replaced = extract_file(over_link, {.replace_existing = true});
    ASSERT_TRUE(replaced) << replaced.error();
    EXPECT_FALSE(fs::is_symlink(target() / "file.txt"));
    EXPECT_EQ(test::TempDir::read(target() / "file.txt"), "replaced");
    EXPECT_EQ(test::TempDir::read(outside / "secret.txt"), "keep");
}

TEST_F(ZipExtract, CapsOnEntriesOneMemberAndTheWhole) {
    // The sizes are 600, 600 and 1, so the whole comes to 1,201 bytes.
    const auto path = test::python_zip(temp, "three.zip", {{"a", std::string(600, 'a')}, {"b", std::string(600, 'b')}, {"c", "c"}});
    struct Case {
        std::string label;
        ExtractOptions options;
        std::string error;
    };
    // In the total case, a fits with 600 bytes, but b would bring the sum to 1,200 and pass 1,000.
    // The member case sets its limit one byte below the size of a.
    const std::vector<Case> cases = {
        {"entries", {.max_entries = 2}, "The archive holds 3 entries, more than the limit of 2"},
        {"member", {.max_entry_size = 599}, "Entry a is larger than the extraction limit of 599 bytes"},
        {"total", {.max_total_size = 1000}, "Extracting entry b would pass the limit of 1000 bytes for the whole archive"},
    };
    for (const auto& item : cases) {
        auto summary = extract_file(path, item.options);
        ASSERT_FALSE(summary) << item.label;
        EXPECT_EQ(summary.error(), item.error);
    }
    // All three limits are set to exactly what the archive holds, which shows that they are
    // inclusive.
    EXPECT_TRUE(extract_file(path, {.max_entry_size = 600, .max_total_size = 1201, .max_entries = 3}));
}

TEST_F(ZipExtract, ZipBombsStop) {
    // An honest gigabyte of zeros in about a megabyte: refused on its recorded size.
    const auto bomb = test::python_zero_bomb(temp, "bomb.zip", 1ull << 30);
    // The archive must be under 2 MiB for the gigabyte inside it, or it would not be the strongly
    // compressed input this test needs.
    EXPECT_LT(fs::file_size(bomb), 2u << 20);
    auto honest = extract_file(bomb, {.max_entry_size = 64 << 20});
    ASSERT_FALSE(honest);
    EXPECT_THAT(honest.error(), HasSubstr("Entry zeros.bin is larger than the extraction limit"));

    // A header that claims 1,000 bytes over 64 MiB of zeros: the read stops at the recorded size.
    const std::string zeros(64 << 20, '\0');
    // The CRC is that of the first 1,000 zeros, so a reader that quietly stopped there would find
    // both size and checksum correct. It has to notice that the stream goes on. No limit is
    // passed, so the refusal comes from the header mismatch.
    const auto liar = temp.write("liar.zip", test::raw_zip({{.name = "small.bin", .data = test::raw_deflate(temp, zeros),
                                                            .method = 8, .crc32 = test::crc32_of(zeros.substr(0, 1000)),
                                                            .size = 1000}}));
    auto lying = extract_file(liar);
    ASSERT_FALSE(lying);
    EXPECT_THAT(lying.error(), HasSubstr("small.bin holds more than the 1000 bytes its header says"));
    EXPECT_FALSE(fs::exists(target() / "small.bin"));  // the partial file is gone
}

TEST_F(ZipExtract, EncryptedEntriesAreSkippedAndCounted) {
    // Unlike a link under the default options, an encrypted entry does not fail the extraction.
    // The summary count is how a caller learns that something was left out.
    const auto path = test::info_zip(temp, "secret.zip", {{"hidden.txt", "x"}}, {"-P", "secret"});
    auto summary = extract_file(path);
    ASSERT_TRUE(summary) << summary.error();
    EXPECT_EQ(summary->skipped_encrypted, 1u);
    EXPECT_TRUE(target_listing().empty());
}

TEST_F(ZipExtract, AFileInTheWayOfAFolderNamesTheEntry) {
    // The entry x is a plain file, while the second entry needs x as a folder. The message names
    // the entry that failed and the part of its path that was in the way.
    const auto path = test::python_zip(temp, "clash.zip", {{"x", "file"}, {"x/y.txt", "inside"}});
    auto summary = extract_file(path);
    ASSERT_FALSE(summary);
    EXPECT_EQ(summary.error(), "Could not extract x/y.txt: x is not a folder");
}

}  // namespace
}  // namespace ruvo::core::zip
