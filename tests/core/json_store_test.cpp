/*
 * Checks how a store file that cannot be read is renamed out of the way, and how loading a store
 * builds on that renaming. The first group calls move_corrupt_json_aside directly and looks at the
 * resulting names, contents and stderr. The second loads through load_store with a tiny parser,
 * and checks the value, the savable flag and the printed line. Files live in the fixture's temp
 * directory, apart from one procfs path that stands for a file that cannot be renamed. Aside names
 * carry the current second, so the tests work with ranges of seconds and not with one fixed name.
 */
#include "core/json_store.hpp"

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "support/text.hpp"

namespace ruvo::core {
namespace {

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Whole seconds since the system clock's epoch, the same number that the aside names are expected
// to carry.
std::int64_t now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

using test::names_in;

class MoveCorruptJsonAside : public test::TempDirTest {};

TEST_F(MoveCorruptJsonAside, RenamesToTheStemAndTheSecondAndSaysSo) {
    // Only the last extension is dropped, so "a.b.json" gives "a.b". The leading dot of ".hidden"
    // does not start an extension, so that name stays whole. The aside copy ends in .json even
    // when the store had no extension.
    const struct {
        const char* name;
        const char* stem;
    } cases[] = {{"settings.json", "settings"}, {"a.b.json", "a.b"}, {"store", "store"}, {".hidden", ".hidden"}};
    for (const auto& c : cases) {
        const auto store = temp.write(c.name, "{broken");
        // The clock is read before and after the move, as the second may change in between. The
        // loop below then tries each second of that range.
        const auto before = now_seconds();
        CaptureStderr();
        ASSERT_TRUE(move_corrupt_json_aside(store)) << c.name;
        const auto printed = GetCapturedStderr();
        const auto after = now_seconds();
        EXPECT_FALSE(fs::exists(store));
        bool found = false;
        for (auto second = before; second <= after && !found; ++second) {
            // For settings.json moved at second 1700000000 this is
            // settings.corrupt-1700000000.json.
            const auto aside = temp / (std::string(c.stem) + ".corrupt-" + std::to_string(second) + ".json");
            if (!fs::exists(aside)) continue;
            found = true;
            EXPECT_EQ(test::TempDir::read(aside), "{broken");
            // The whole of stderr is compared, so a second line or a different path would fail
            // here.
            EXPECT_EQ(printed, "[RUVO] " + store.string() + " could not be read and was moved to " +
                                   aside.string() + "\n");
        }
        EXPECT_TRUE(found) << c.name;
    }
}

TEST_F(MoveCorruptJsonAside, NeverReplacesAnEarlierAsideCopy) {
    // Every plain aside name of the next seconds is taken, as by earlier failures.
    const auto start = now_seconds();
    for (auto second = start; second < start + 5; ++second) {
        temp.write("store.corrupt-" + std::to_string(second) + ".json", "older");
    }
    temp.write("store.json", "first");
    ASSERT_TRUE(move_corrupt_json_aside(temp / "store.json"));
    // A second store of the same name. Its move most likely falls in the same second as the first,
    // so it must also avoid the copy that was just made.
    temp.write("store.json", "second");
    ASSERT_TRUE(move_corrupt_json_aside(temp / "store.json"));

    // The taken names force a further number after the second, as in
    // store.corrupt-1700000000-1.json.
    const std::regex suffixed(R"(store\.corrupt-(\d+)-(\d+)\.json)");
    int older = 0;
    std::vector<std::string> moved;
    for (const auto& name : names_in(temp.path())) {
        const auto content = test::TempDir::read(temp / name);
        if (content == "older") {
            ++older;
            // The blocking files have plain names, so they are counted and kept away from the
            // suffix check.
            continue;
        }
        moved.push_back(content);
        EXPECT_TRUE(std::regex_match(name, suffixed)) << name;
    }
    EXPECT_EQ(older, 5);
    // Sorted so that the result does not depend on the order in which the directory is listed.
    std::ranges::sort(moved);
    EXPECT_EQ(moved, (std::vector<std::string>{"first", "second"}));
}

TEST_F(MoveCorruptJsonAside, ShortensALongStemToFitTheNameLimit) {
    // The name is 250 + 5 = 255 characters, the usual limit for one file name. Adding ".corrupt-"
    // and ten digits would make it 274, so the stem has to lose some characters, while the check
    // below wants at least 200 of them kept.
    const auto store = temp.write(test::repeat("s", 250) + ".json", "x");
    CaptureStderr();
    ASSERT_TRUE(move_corrupt_json_aside(store));
    GetCapturedStderr();
    const auto names = names_in(temp.path());
    // One name means that the original is gone and a single copy exists. It also guards the
    // names[0] below.
    ASSERT_EQ(names.size(), 1u);
    EXPECT_LE(names[0].size(), 255u);
    EXPECT_TRUE(names[0].starts_with(test::repeat("s", 200))) << names[0];
}

// On failure the result is false and nothing is printed, which leaves the wording to the caller.
// LoadStore below shows the line load_store prints instead.
TEST_F(MoveCorruptJsonAside, FailsSilently) {
    const fs::path cases[] = {temp / "missing.json", "/proc/self/status"};  // procfs refuses renames
    for (const auto& store : cases) {
        CaptureStderr();
        EXPECT_FALSE(move_corrupt_json_aside(store)) << store;
        EXPECT_EQ(GetCapturedStderr(), "") << store;
    }
}

// The stand-in for a store's record: "n=<digits>".
Result<int> parse_number(std::string_view text) {
    // The size check refuses a bare "n=", which would otherwise pass the loop without a digit and
    // read as 0.
    if (!text.starts_with("n=") || text.size() == 2) return fail("not a number record");
    int value = 0;
    for (char c : text.substr(2)) {
        if (c < '0' || c > '9') return fail("not a number record");
        // Builds the number digit by digit: "n=42" gives 4, then 4 * 10 + 2 = 42.
        value = value * 10 + (c - '0');
    }
    return value;
}

class LoadStore : public test::TempDirTest {
protected:
    LoadedStore<int> load(const fs::path& store) {
        CaptureStderr();
        // The default is -1 because parse_number takes no minus sign, so a result of -1 shows that
        // the default was used.
        auto loaded = load_store<int>(store, parse_number, -1);
        printed = GetCapturedStderr();
        return loaded;
    }
    // What the latest load wrote to stderr. Each call replaces it.
    std::string printed;
};

TEST_F(LoadStore, ParsesAStoreOrStartsFromDefaults) {
    temp.write("good.json", "n=42");
    auto loaded = load(temp / "good.json");
    EXPECT_EQ(loaded.value, 42);
    EXPECT_TRUE(loaded.savable);
    EXPECT_EQ(printed, "");

    // A missing store is the normal first start: defaults, no message, and savable. Loading does
    // not create the file either.
    loaded = load(temp / "missing.json");
    EXPECT_EQ(loaded.value, -1);
    EXPECT_TRUE(loaded.savable);
    EXPECT_EQ(printed, "");
    EXPECT_FALSE(fs::exists(temp / "missing.json"));
}

TEST_F(LoadStore, MovesAnUnreadableStoreAsideBeforeTakingDefaults) {
    // A wrong character between digits, a byte that is not valid UTF-8, and an empty file. An
    // empty file counts as unreadable and not as missing, so it is moved aside too.
    const std::string contents[] = {"n=4x2", "n=42\xff", ""};
    for (const auto& content : contents) {
        temp.write("store.json", content);
        const auto loaded = load(temp / "store.json");
        EXPECT_EQ(loaded.value, -1) << content;
        EXPECT_TRUE(loaded.savable) << content;
        EXPECT_FALSE(fs::exists(temp / "store.json")) << content;
        EXPECT_NE(printed.find("was moved to"), std::string::npos) << printed;
    }
    int kept = 0;
    for (const auto& name : names_in(temp.path())) {
        EXPECT_TRUE(name.starts_with("store.corrupt-")) << name;
        ++kept;
    }
    // One copy for each of the three contents. The loads probably share a second, so this also
    // shows that no copy replaced another.
    EXPECT_EQ(kept, 3);
}

TEST_F(LoadStore, MarksAStoreItCouldNotMoveAsideAsNotSavable) {
    // A directory cannot be read as a file. The load leaves it in place, and savable is false so
    // that a later save does not write over it.
    fs::create_directory(temp / "folder.json");
    temp.write("folder.json/inside", "kept");
    auto loaded = load(temp / "folder.json");
    EXPECT_EQ(loaded.value, -1);
    EXPECT_FALSE(loaded.savable);
    EXPECT_EQ(printed, "[RUVO] " + (temp / "folder.json").string() +
                           " could not be read (Is a directory (os error 21)); it is kept and not saved over\n");
    // Reading through the old path shows that the folder was neither moved nor emptied.
    EXPECT_EQ(test::TempDir::read(temp / "folder.json/inside"), "kept");

    loaded = load("/proc/self/status");  // readable but not a record, and procfs refuses the move
    EXPECT_EQ(loaded.value, -1);
    EXPECT_FALSE(loaded.savable);
    // Here reading worked but both parsing and the move failed, so the message differs from the
    // one above, which gives the system's reason.
    EXPECT_EQ(printed, "[RUVO] /proc/self/status could not be read nor moved aside; it is kept and not saved over\n");
}

}  // namespace
}  // namespace ruvo::core
