/*
 * Checks pack fingerprints, the cheaper stamps that guard them, and the cache file that ties the
 * two together. Two embedded Python scripts compute the fingerprint and the folder stamp on their
 * own, so a change of the byte layout shows up as a mismatch. The later tests share a fixture with
 * one zip of fixed content and time; they call cached_pack_fingerprint, change the pack or the
 * cache file, and call it again. Since a stamp holds whole seconds, the tests set file times
 * explicitly wherever a stamp has to match or differ.
 */
#include "resource_packs/pack_fingerprints.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>

#include "core/json/json.hpp"
#include "resource_packs/pack_paths.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::resource_packs::pack_fingerprints_test {

namespace fs = std::filesystem;

// The layout computed independently: every file in byte order of its "/"-separated path, as
// path, NUL, content, NUL; a plain file is the SHA-256 of its bytes.
constexpr std::string_view python_fingerprint = R"PY(
import hashlib, os, sys
for root in sys.argv[1:]:
    digest = hashlib.sha256()
    if os.path.isfile(root):
        digest.update(open(root, "rb").read())
    else:
        files = []
        for folder, _, names in os.walk(root):
            for name in names:
                full = os.path.join(folder, name)
                files.append((os.path.relpath(full, root).replace(os.sep, "/").encode(), full))
        for relative, full in sorted(files):
            digest.update(relative + b"\0" + open(full, "rb").read() + b"\0")
    print(digest.hexdigest())
)PY";

// One line per pack, in order.
std::vector<std::string> python_digests(const std::vector<fs::path>& packs) {
    // With -c, sys.argv[0] is "-c" itself, so the packs start at sys.argv[1], where the script
    // begins to read. One Python process handles them all.
    std::vector<std::string> argv{"python3", "-c", std::string(python_fingerprint)};
    for (const auto& pack : packs) argv.push_back(pack.string());
    std::vector<std::string> lines;
    std::istringstream output(test::run_tool_ok(argv));
    for (std::string line; std::getline(output, line);) lines.push_back(line);
    return lines;
}

// Takes seconds since 1970, negative for earlier times. The file clock may count from another
// epoch, so the value goes through from_sys instead of being used directly.
void set_mtime(const fs::path& path, std::int64_t seconds) {
    fs::last_write_time(path, fs::file_time_type::clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{seconds}}));
}

TEST(PackFingerprints, MatchAnIndependentDigestOfTheLayout) {
    test::TempDir temp;
    // The explicit length 10 keeps the NUL and the text behind it; without it the string would end
    // after "nul". a.png and a/b.png test the byte order, as '.' sorts before '/'.
    const auto folder = test::stage_files(temp, "Folder Pack", {{"a.png", "first"},
                                                                {"a/b.png", "second"},
                                                                {"a/deeper/c.txt", std::string("nul\0inside", 10)},
                                                                {"pack.mcmeta", "{}"},
                                                                {"empty/", ""}});
    const auto empty = test::stage_files(temp, "Empty", {{"only/folders/", ""}});
    const auto zip = test::info_zip(temp, "Pack.zip", {{"pack.mcmeta", "{}"}});

    const std::vector<fs::path> packs{folder, empty, zip};
    const auto expected = python_digests(packs);
    // Guards the indexing below: a script that printed too few lines would otherwise be read past
    // its end.
    ASSERT_EQ(expected.size(), packs.size());
    for (std::size_t i = 0; i < packs.size(); ++i) EXPECT_EQ(pack_fingerprint(packs[i]).value(), expected[i]) << packs[i];
    // The pack has folders but no files, so nothing is fed to the hash and the result is the
    // SHA-256 of zero bytes.
    EXPECT_EQ(fingerprint_pack_folder(empty).value(),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(fingerprint_pack_file(zip).value(), expected[2]);

    std::vector<std::string> walked;
    ASSERT_TRUE(collect_pack_files(folder, folder, walked));
    // The paths come back relative to the pack, and the empty folder adds none. Sorting them first
    // keeps the check independent of the order of the walk.
    std::ranges::sort(walked);
    EXPECT_EQ(walked, (std::vector<std::string>{"a.png", "a/b.png", "a/deeper/c.txt", "pack.mcmeta"}));
}

// The folder stamp the same way: path, size as u64 LE, mtime (0 before 1970) as i64 LE; len and
// mtime are the digest's first two 8-byte words.
constexpr std::string_view python_folder_stamp = R"PY(
import hashlib, os, struct, sys
root = sys.argv[1]
files = []
for folder, _, names in os.walk(root):
    for name in names:
        full = os.path.join(folder, name)
        files.append((os.path.relpath(full, root).replace(os.sep, "/").encode(), full))
digest = hashlib.sha256()
for relative, full in sorted(files):
    info = os.stat(full)
    digest.update(relative + struct.pack("<Qq", info.st_size, max(0, int(info.st_mtime // 1))))
length, mtime = struct.unpack("<Qq", digest.digest()[:16])
print(length, mtime)
)PY";

TEST(PackFingerprints, AFolderStampDigestsPathsSizesAndTimes) {
    test::TempDir temp;
    const auto folder = test::stage_files(temp, "Stamped", {{"a.png", "first"}, {"a/b.png", "second!"}, {"z", ""}});
    set_mtime(folder / "a.png", 1'700'000'000);
    // A time before 1970 counts as 0 in the stamp, the same as max(0, ...) in the script.
    set_mtime(folder / "a" / "b.png", -100);
    set_mtime(folder / "z", 1);
    const auto stamp = pack_stamp(folder).value();
    // Python's print puts a space between the two numbers and a newline after them, hence the
    // format. The second word is read as signed, so a folder's mtime may be negative and is no
    // real time.
    EXPECT_EQ(fmt::format("{} {}\n", stamp.len, stamp.mtime),
              test::run_tool_ok({"python3", "-c", std::string(python_folder_stamp), folder.string()}));

    const auto zip = temp.write("Pack.zip", "12345");
    set_mtime(zip, -5);
    // A plain file is stamped directly and not through a digest: 5 bytes give len 5, and the time
    // -5 is raised to 0.
    EXPECT_EQ(pack_stamp(zip).value(), (PackStamp{5, 0}));
}

TEST(PackFingerprints, ALinkAnywhereInsideAFolderPackIsRefused) {
    test::TempDir temp;
    const auto folder = test::stage_files(temp, "Linked", {{"pack.mcmeta", "{}"}, {"assets/x.png", "x"}});
    fs::create_symlink("/etc/hostname", folder / "assets" / "out.png");
    // A game folder of its own, so the last check can show that a refused pack leaves no cache
    // file behind.
    test::TempDir game;
    EXPECT_EQ(pack_fingerprint(folder).error(), pack_symlink_error);
    EXPECT_EQ(pack_stamp(folder).error(), pack_symlink_error);
    EXPECT_EQ(cached_pack_fingerprint(game.path(), "Linked", folder).error(), pack_symlink_error);
    EXPECT_FALSE(fs::exists(fingerprints_path(game.path())));
}

TEST(PackFingerprints, AMissingPackGivesTheSystemText) {
    test::TempDir game;
    // The text is that of ENOENT, error 2 on Linux, and it is the same with and without the cache.
    EXPECT_EQ(cached_pack_fingerprint(game.path(), "Gone.zip", game / "Gone.zip").error(),
              "No such file or directory (os error 2)");
    EXPECT_EQ(pack_fingerprint(game / "Gone").error(), "No such file or directory (os error 2)");
}

// Shared start for the cache tests. Members are initialised in declaration order, so game has to
// come first: the two paths below are built from it.
class FingerprintCache : public ::testing::Test {
protected:
    test::TempDir game;
    fs::path packs = pack_folder(game.path());
    // These are 15 bytes, the len that the expected JSON and the prepared cache texts below rely
    // on. Other content needs those numbers changed too.
    fs::path zip = game.write("resourcepacks/Pack.zip", "zip content one");

    // A fixed time makes the stamp predictable; otherwise it would be the moment the file was
    // written.
    void SetUp() override { set_mtime(zip, 1'700'000'000); }

    std::string cached(std::string_view name, const fs::path& pack) const {
        return cached_pack_fingerprint(game.path(), name, pack).value();
    }
    // Reads the file from disk each time, so the tests see what was really saved and not a value
    // held in memory.
    FingerprintsFile cache_file() const {
        return json::read_text<FingerprintsFile>(test::TempDir::read(fingerprints_path(game.path()))).value();
    }
};

TEST_F(FingerprintCache, TheFirstComputationWritesThePrettyCacheFile) {
    const std::string fingerprint = cached("Pack.zip", zip);
    EXPECT_EQ(fingerprint, pack_fingerprint(zip).value());
    // Compares the whole text, so indentation, key order and the missing final newline are all
    // part of the expected format.
    EXPECT_EQ(test::TempDir::read(fingerprints_path(game.path())),
              "{\n  \"entries\": {\n    \"Pack.zip\": {\n      \"len\": 15,\n      \"mtime\": 1700000000,\n"
              "      \"sha256\": \"" + fingerprint + "\"\n    }\n  }\n}");
    EXPECT_FALSE(fs::exists(fingerprints_path(game.path()).parent_path() / "fingerprints.json.tmp"));
}

TEST_F(FingerprintCache, AMatchingStampReadsNoContent) {
    const std::string before = cached("Pack.zip", zip);
    // Same size and second, other bytes: only a read of the content could notice.
    game.write("resourcepacks/Pack.zip", "zip content two");
    // Writing moved the time to now, so it is set back to make the stamp equal again.
    set_mtime(zip, 1'700'000'000);
    // The old fingerprint is wrong for the new bytes, which is exactly what proves that the
    // content was not read. The next line confirms that a real hash differs.
    EXPECT_EQ(cached("Pack.zip", zip), before);
    EXPECT_NE(pack_fingerprint(zip).value(), before);

    const auto folder = test::stage_files(game, "resourcepacks/Folder", {{"pack.mcmeta", "{\"a\":1}"}});
    set_mtime(folder / "pack.mcmeta", 1'600'000'000);
    const std::string folder_before = cached("Folder", folder);
    // Only one digit changes, so the size stays at 7 bytes. With the time restored, path, size and
    // time all match and the folder stamp is the same.
    game.write("resourcepacks/Folder/pack.mcmeta", "{\"a\":2}");
    set_mtime(folder / "pack.mcmeta", 1'600'000'000);
    EXPECT_EQ(cached("Folder", folder), folder_before);
}

TEST_F(FingerprintCache, AChangedStampHashesAgainAndKeepsEqualContentEqual) {
    const auto folder = test::stage_files(game, "resourcepacks/Folder", {{"pack.mcmeta", "{}"}, {"a/b.png", "b"}});
    set_mtime(folder / "a" / "b.png", 1'600'000'000);
    const std::string fingerprint = cached("Folder", folder);
    const auto old_stamp = pack_stamp(folder).value();

    set_mtime(folder / "a" / "b.png", 1'600'000'001);  // touched: same bytes, new stamp
    EXPECT_NE(pack_stamp(folder).value(), old_stamp);
    EXPECT_EQ(cached("Folder", folder), fingerprint);
    // The fingerprint stayed equal, but the entry must take the new stamp, or each later call
    // would hash the pack again.
    EXPECT_EQ(cache_file().entries.at("Folder").mtime, pack_stamp(folder)->mtime);

    // The size goes from 1 to 7 bytes, so the stamp changes whatever the clock says.
    game.write("resourcepacks/Folder/a/b.png", "changed");
    EXPECT_NE(cached("Folder", folder), fingerprint);

    // A renamed pack is hashed under its new name to the same fingerprint; the old entry stays.
    const std::string zip_fingerprint = cached("Pack.zip", zip);
    // A rename keeps size and time, but entries are looked up by pack name, so the new name finds
    // none.
    fs::rename(zip, packs / "Renamed.zip");
    EXPECT_EQ(cached("Renamed.zip", packs / "Renamed.zip"), zip_fingerprint);
    // The three are Folder, Pack.zip and Renamed.zip.
    EXPECT_EQ(cache_file().entries.size(), 3u);
}

TEST_F(FingerprintCache, UntrustedOrUnreadableCachesAreRecomputedSilently) {
    const std::string good = pack_fingerprint(zip).value();
    struct Case {
        std::string_view label;
        std::string text;
    };
    // The first three rows carry the zip's true stamp, len 15 and mtime 1700000000, so only the
    // flaw in the entry can cause a rejection. The short digest is the right one with its first
    // digit cut off, leaving 63 of 64.
    const Case cases[] = {
        {"short digest", R"({"entries":{"Pack.zip":{"len":15,"mtime":1700000000,"sha256":")" + good.substr(1) + "\"}}}"},
        {"missing key", R"({"entries":{"Pack.zip":{"len":15,"mtime":1700000000}},"other":1})"},
        {"repeated key", R"({"entries":{"Pack.zip":{"len":15,"len":15,"mtime":1700000000,"sha256":")" + std::string(64, '0') + "\"}}}"},
        {"not json", "{\"entries\": {"},
    };
    for (const auto& [label, text] : cases) {
        // Replaces the file that the previous round repaired, so each case starts from its own bad
        // text.
        game.write(".ruvo/resource-pack-conversions/fingerprints.json", text);
        EXPECT_EQ(cached("Pack.zip", zip), good) << label;
        // The right answer is not enough: the bad file must also have been replaced by one with a
        // single valid entry.
        const auto cache = cache_file();
        ASSERT_EQ(cache.entries.size(), 1u) << label;
        EXPECT_EQ(cache.entries.at("Pack.zip").sha256, good) << label;
    }
}

TEST_F(FingerprintCache, AStoreThatCannotBeWrittenStillGivesFingerprints) {
    // A file in this place keeps the folder from being created, so nothing can be saved. The
    // second call below finds no entry either and has to hash again.
    game.write(".ruvo/resource-pack-conversions", "a file where the store folder belongs");
    const std::string expected = pack_fingerprint(zip).value();
    EXPECT_EQ(cached("Pack.zip", zip), expected);
    EXPECT_EQ(cached("Pack.zip", zip), expected);
}

}  // namespace ruvo::resource_packs::pack_fingerprints_test
