// The verified-file stamps and the asset objects' compact copy, on real files in a temporary
// folder.

#include "launch/file_stamps.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/digest.hpp"
#include "hidden_change.hpp"
#include "launch/asset_objects.hpp"
#include "launch/file_stamps_text.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::launch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string sha1_of(std::string_view bytes) { return core::digest_hex(bytes, "sha1").value(); }

using testing::change_byte_keeping_mtime;

// Each test goes through the one store path in its own temporary folder, so stamps pass from one
// FileStamps object to the next only by a save and a load.
class FileStampsTest : public test::TempDirTest {
protected:
    fs::path store() const { return temp / "ruvo" / file_stamps_name; }
    // Everything written so far counts as settled.
    FileStamps load() const { return FileStamps::load(store(), FileStamps::Clock::now() + 1h); }

    // Stamps `file` (content `content`), then rewrites the store so that its stamp names the
    // SHA-1 of "forged": a check that believes the stamp answers true for the forged digest,
    // which reading the file never would.
    void stamp_with_forged_digest(const fs::path& file, std::string_view content) {
        auto stamps = load();
        // This call hashes the file and, on a match, records the stamp that save then writes.
        // Without the match there would be no digest to replace below.
        ASSERT_TRUE(stamps.has_sha1(file, sha1_of(content)));
        ASSERT_EQ(stamps.save(), Result<void>{});
        std::string text = test::TempDir::read(store());
        const auto at = text.find(sha1_of(content));
        ASSERT_NE(at, std::string::npos);
        // A SHA-1 in hex is 40 characters long, and so is the forged one, so the rest of the store
        // keeps its place and still parses.
        text.replace(at, 40, forged);
        temp.write("ruvo/" + std::string(file_stamps_name), text);
    }

    // A real digest of other text, so that the store stays well formed and only its claim about
    // the file is false.
    const std::string forged = sha1_of("forged");
};

TEST_F(FileStampsTest, AnUnchangedFileIsTakenByItsStampAndAnyChangeHashesItAgain) {
    // Each case changes the file after it was stamped. The second keeps size and modification
    // time, so a stamp that compared only those two would wrongly still hold.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> change;
        bool exists_after;
    };
    const std::string content = "library bytes";
    for (const Case& c : {
             Case{"untouched", [](const fs::path&) {}, true},
             Case{"one byte changed, mtime put back", [](const fs::path& f) { change_byte_keeping_mtime(f, 3, 'X'); }, true},
             Case{"replaced by an equal copy",
                  [&](const fs::path& f) {
                      // The copy lies in the same folder, so the rename stays on one file system
                      // and puts a different file with equal bytes under the old name.
                      const auto copy = f.parent_path() / "copy.tmp";
                      fs::copy_file(f, copy);
                      fs::rename(copy, f);
                  },
                  true},
             Case{"removed", [](const fs::path& f) { fs::remove(f); }, false},
         }) {
        SCOPED_TRACE(c.what);
        const fs::path file = temp.write("libraries/a.jar", content);
        stamp_with_forged_digest(file, content);
        c.change(file);
        auto stamps = load();
        // Compared as a string_view, because == on two const char pointers would compare
        // addresses.
        const bool untouched = std::string_view(c.what) == "untouched";
        // The forged digest is accepted only when the stamp is believed, which must happen for the
        // untouched file alone.
        EXPECT_EQ(stamps.has_sha1(file, forged), untouched);
        const std::string now = c.exists_after ? test::TempDir::read(file) : std::string();
        // The real digest gives the opposite answer: refused for the untouched file, whose stamp
        // names the forged one, and accepted once a change forces a new read. A removed file
        // matches nothing, not even the digest of empty content.
        EXPECT_EQ(stamps.has_sha1(file, sha1_of(now)), c.exists_after && !untouched);
        // The next round starts without a store, so no stamp from this one can influence it.
        fs::remove(store());
    }
}

TEST_F(FileStampsTest, ExpectedDigestsCompareWithoutLetterCaseAndAnotherDigestIsNoMatch) {
    const fs::path file = temp.write("client.jar", "jar");
    auto stamps = load();
    std::string upper = sha1_of("jar");
    // std::toupper is undefined for negative values, which a plain char can hold, hence the cast
    // to unsigned char.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(stamps.has_sha1(file, upper));
    EXPECT_TRUE(stamps.has_sha1(file, sha1_of("jar")));  // now by the stamp
    EXPECT_FALSE(stamps.has_sha1(file, sha1_of("other")));
    EXPECT_FALSE(stamps.has_sha1(temp.path(), sha1_of("")));  // a folder is never a match
}

TEST_F(FileStampsTest, AFileChangedTooRecentlyIsHashedEachTimeAndGetsNoStamp) {
    const fs::path file = temp.write("libraries/new.jar", "fresh");
    // The second argument is the moment up to which changes count as settled. Set an hour back, it
    // makes the file just written too recent to stamp, though its digest is still checked
    // correctly.
    auto stamps = FileStamps::load(store(), FileStamps::Clock::now() - 1h);
    EXPECT_TRUE(stamps.has_sha1(file, sha1_of("fresh")));
    ASSERT_EQ(stamps.save(), Result<void>{});
    EXPECT_FALSE(fs::exists(store()));  // nothing to keep, so nothing written
}

TEST_F(FileStampsTest, ADamagedStoreIsIgnoredWholeAndRewritten) {
    const std::string content = "library bytes";
    const fs::path file = temp.write("libraries/a.jar", content);
    // In turn: an f line with too few fields, an unknown line letter, a j line ahead of its
    // folder, a digest that is not hex, and an f line that ends before its path.
    for (const std::string& damage : std::vector<std::string>{"f 1 2 3\n", "x what\n", "j " + forged + " /jar-before-its-folder\n",
                                     "f 1 2 3 4 5 nothex " + file.string() + "\n", "f 1 2 3 4 5 " + forged}) {
        SCOPED_TRACE(damage);
        stamp_with_forged_digest(file, content);
        // The damage goes after the intact lines. A reader that skipped only the bad line would
        // keep the forged stamp and fail the next check.
        temp.write("ruvo/" + std::string(file_stamps_name), test::TempDir::read(store()) + damage);
        auto stamps = load();
        // The forged stamp is gone with the rest: the file is read and shows its real digest.
        EXPECT_FALSE(stamps.has_sha1(file, forged));
        EXPECT_TRUE(stamps.has_sha1(file, sha1_of(content)));
        ASSERT_EQ(stamps.save(), Result<void>{});
        EXPECT_TRUE(test::TempDir::read(store()).starts_with(std::string(FileStampsText::version_line) + "\n"));
        EXPECT_EQ(test::TempDir::read(store()).find(damage), std::string::npos);
        fs::remove(store());
    }
    // Another version of the store is not read either.
    temp.write("ruvo/" + std::string(file_stamps_name), "ruvo-file-stamps 2\n");
    // Nothing is stamped here, yet save must replace the unreadable store. Where no store exists,
    // an empty set of stamps writes nothing.
    auto stamps = load();
    EXPECT_EQ(stamps.save(), Result<void>{});
    EXPECT_TRUE(test::TempDir::read(store()).starts_with(std::string(FileStampsText::version_line) + "\n"));
}

TEST_F(FileStampsTest, NativesRecordsSurviveASaveAndLoad) {
    const fs::path folder = temp / "natives/1.20.1";
    const NativesRecord record{.jars = {{"/l/lwjgl-natives.jar", sha1_of("a")}}, .files = {{"/n/liblwjgl.so", sha1_of("b")}}};
    {
        // The inner scope destroys this object before the next load, so the record found below can
        // only come from the file.
        auto stamps = load();
        stamps.set_natives(folder, record);
        ASSERT_EQ(stamps.save(), Result<void>{});
    }
    const auto loaded = load();
    // natives returns a pointer that is null for an unknown folder, so this has to stop the test
    // before the pointer is followed.
    ASSERT_NE(loaded.natives(folder), nullptr);
    EXPECT_EQ(*loaded.natives(folder), record);
    EXPECT_EQ(loaded.natives(temp / "natives/other"), nullptr);
}

TEST(AssetObjectsCopy, IsUsedOnlyForTheIndexItWasMadeFrom) {
    versions::AssetIndexData index;
    const std::string a(40, 'a');
    const std::string b(40, 'b');
    // The hash of all "a" has two names with different sizes. In name order "x/other" precedes
    // "y/alias", so size 9 is kept and 7 is dropped, whatever order they are listed in here.
    index.objects = {{"z/first", {b, 2}}, {"y/alias", {a, 7}}, {"x/other", {a, 9}}};
    const AssetObjects objects = asset_objects_of(index);
    // Sorted by hash, each once, with the size of its first name.
    EXPECT_EQ(objects.objects, (std::vector<versions::AssetObject>{{a, 9}, {b, 2}}));
    // Counts names, not distinct objects: three names share two hashes.
    EXPECT_EQ(objects.names, 3U);

    const FileStat stat{.device = 1, .inode = 2, .size = 3, .modified_ns = 4, .changed_ns = 5};
    const std::string sha1 = sha1_of("index");
    const std::string copy = format_asset_objects(objects, stat, sha1);
    EXPECT_EQ(parse_asset_objects(copy, stat, sha1), objects);
    // Size and modification time stay equal; a different change time alone must make the copy
    // unusable.
    FileStat changed = stat;
    changed.changed_ns = 6;
    EXPECT_EQ(parse_asset_objects(copy, changed, sha1), std::nullopt);
    EXPECT_EQ(parse_asset_objects(copy, stat, sha1_of("other")), std::nullopt);
    // A copy cut short by a single byte is refused, not read as a shorter list.
    EXPECT_EQ(parse_asset_objects(copy.substr(0, copy.size() - 1), stat, sha1), std::nullopt);
    // The formatter writes the list as it is given, so the parser has to check the hash order
    // itself.
    std::string unsorted = format_asset_objects({.objects = {{b, 2}, {a, 9}}, .names = 2}, stat, sha1);
    EXPECT_EQ(parse_asset_objects(unsorted, stat, sha1), std::nullopt);

    // Object paths are built from the hash, so a value that is no digest is reported in
    // invalid_hash.
    index.objects["w/bad"] = {"../x", 1};
    EXPECT_EQ(asset_objects_of(index).invalid_hash, "../x");
}

TEST(AssetObjectsOnDisk, MissingMeansTheFileCannotBeStatted) {
    test::TempDir temp;
    const std::string present(40, 'a');
    const std::string absent(40, 'b');
    const std::string dangling(40, 'c');
    temp.write("objects/aa/" + present, "");  // empty, yet present: objects are never hashed here
    fs::create_directories(temp / "objects/cc");
    // The link itself exists, but a stat follows it to a target that does not, so the object
    // counts as missing.
    fs::create_symlink(temp / "nowhere", temp / "objects/cc" / dangling);
    const AssetObjects objects{.objects = {{present, 1}, {absent, 2}, {dangling, 3}}, .names = 3};
    EXPECT_EQ(missing_asset_objects(temp / "objects", objects),
              (std::vector<versions::AssetObject>{{absent, 2}, {dangling, 3}}));
    // With no objects folder at all, the whole list comes back in its own order.
    EXPECT_EQ(missing_asset_objects(temp / "no-objects-yet", objects), objects.objects);

    // A list out of hash order returns to a subfolder it left; a subfolder that is a file holds nothing.
    const std::string second = "aa" + std::string(38, 'f');
    temp.write("objects/aa/" + second, "");
    const std::string under_a_file = "dd" + std::string(38, '1');
    temp.write("objects/dd", "not a folder");
    // The subfolders come in the order aa, cc, aa, dd. The second visit to aa must find its file
    // again, so nothing remembered about cc may leak into it.
    const AssetObjects unsorted{.objects = {{present, 1}, {dangling, 3}, {second, 4}, {under_a_file, 5}}, .names = 4};
    EXPECT_EQ(missing_asset_objects(temp / "objects", unsorted),
              (std::vector<versions::AssetObject>{{dangling, 3}, {under_a_file, 5}}));
}

}  // namespace
}  // namespace ruvo::launch
