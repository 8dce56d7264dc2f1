// The sets file: what a load makes of what is on disk, the exact text a save writes, and that
// no save loses a file it could not read or a change made at the same moment.

#include "resource_packs/pack_sets.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "resource_packs/pack_set_commands.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::resource_packs::pack_sets_test {

namespace fs = std::filesystem;

// One text on disk and what a load must make of it; active_id and sets (a count) are the expected
// results.
struct LoadCase {
    std::string_view what;
    std::string_view text;
    std::string_view active_id;
    std::size_t sets;
};

class SetsFile : public test::TempDirTest {
protected:
    fs::path file() const { return temp / ".ruvo" / "resource-pack-sets.json"; }
    // Writes raw text past the save code, so a test can plant content that a save would not
    // produce.
    void put(std::string_view text) const { temp.write(".ruvo/resource-pack-sets.json", text); }
};

// There are two depths of fallback. When only the active id is unusable, the sets survive and just
// the choice returns to "all". When the text as a whole does not parse or lacks a needed key, the
// load gives "all" with no sets, even if one set in it could be read.
TEST_F(SetsFile, ALoadFallsBackToTheFullFolderWhereverTheFileCannotServe) {
    const LoadCase cases[] = {
        {"a stored active set", R"({"sets":[{"id":"rp-1","name":"A","packs":[]}],"activeId":"rp-1"})", "rp-1", 1},
        {"an unknown active id", R"({"activeId":"rp-9","sets":[{"id":"rp-1","name":"A","packs":[]}]})", "all", 1},
        {"an empty active id, even with a set of that id", R"({"activeId":"","sets":[{"id":"","name":"A","packs":[]}]})",
         "all", 1},
        {"extra keys are skipped", R"({"activeId":"rp-1","v":2,"sets":[{"id":"rp-1","name":"A","packs":[],"x":1}]})",
         "rp-1", 1},
        {"no sets key", R"({"activeId":"all"})", "all", 0},
        {"a set without packs", R"({"activeId":"all","sets":[{"id":"rp-1","name":"A"}]})", "all", 0},
        {"a repeated key", R"({"activeId":"all","activeId":"all","sets":[]})", "all", 0},
        {"trailing text", R"({"activeId":"all","sets":[]} x)", "all", 0},
        {"not UTF-8", "{\"activeId\":\"all\",\"sets\":[{\"id\":\"rp-1\",\"name\":\"\xff\",\"packs\":[]}]}", "all", 0},
    };
    for (const auto& c : cases) {
        put(c.text);
        const auto loaded = load_resource_pack_sets(temp.path());
        EXPECT_EQ(loaded.active_id, c.active_id) << c.what;
        EXPECT_EQ(loaded.sets.size(), c.sets) << c.what;
    }
    // A missing file must load as the default value, the same as a fresh start.
    fs::remove(file());
    EXPECT_EQ(load_resource_pack_sets(temp.path()), ResourcePackSetsFile{});
}

TEST_F(SetsFile, ASaveWritesThePrettyTextIntoAFreshHiddenFolder) {
    // One empty and one filled list, because the empty one is written as [] on a single line. The
    // second pack name shows that letters beyond ASCII stay as they are while quotes are escaped.
    const ResourcePackSetsFile sets{"rp-2", {{"rp-1", "Empty", {}}, {"rp-2", "Mine", {"A.zip", "Ünï \"c\""}}}};
    ASSERT_TRUE(save_resource_pack_sets(temp.path(), sets));
    EXPECT_EQ(test::TempDir::read(file()), R"({
  "activeId": "rp-2",
  "sets": [
    {
      "id": "rp-1",
      "name": "Empty",
      "packs": []
    },
    {
      "id": "rp-2",
      "name": "Mine",
      "packs": [
        "A.zip",
        "Ünï \"c\""
      ]
    }
  ]
})");
    // The folder holds the sets file alone, so a save must not leave a temporary file behind.
    EXPECT_EQ(test::names_in(temp / ".ruvo"), std::vector<std::string>{"resource-pack-sets.json"});
    EXPECT_EQ(load_resource_pack_sets(temp.path()), sets);
}

TEST_F(SetsFile, ASaveMovesAFileItCannotReadAsideInsteadOfReplacingIt) {
    // Cut off before the closing of the sets array and the outer object, as a half-written file
    // would be.
    const std::string damaged = R"({"activeId":"rp-1","sets":[{"id":"rp-1","name":"Lots of work","packs":["A.zip"]})";
    put(damaged);
    ASSERT_TRUE(save_resource_pack_sets(temp.path(), {}));
    std::vector<std::string> aside;
    for (const auto& name : test::names_in(temp / ".ruvo")) {
        // Only the start of the name is fixed, so the file is searched for by prefix.
        if (name.starts_with("resource-pack-sets.corrupt-")) aside.push_back(name);
    }
    ASSERT_EQ(aside.size(), 1u);
    // The user's text must survive byte for byte, since it may be repaired by hand.
    EXPECT_EQ(test::TempDir::read(temp / ".ruvo" / aside[0]), damaged);
    EXPECT_EQ(load_resource_pack_sets(temp.path()), ResourcePackSetsFile{});

    // A readable file is simply replaced.
    ASSERT_TRUE(save_resource_pack_sets(temp.path(), {}));
    // One file set aside earlier plus the current sets file; moving a readable file aside as well
    // would make three.
    EXPECT_EQ(test::names_in(temp / ".ruvo").size(), 2u);
}

TEST(SetIds, ANewIdCountsUpPastEveryTakenOne) {
    ResourcePackSetsFile sets;
    EXPECT_EQ(new_resource_pack_set_id(sets, 1700000000), "rp-1700000000");
    // A time before the epoch counts as 0, so no id gets a second dash.
    EXPECT_EQ(new_resource_pack_set_id(sets, -5), "rp-0");
    sets.sets = {{"rp-1700000001", "B", {}}, {"rp-1700000000", "A", {}}, {"rp-1700000003", "C", {}}};
    // Starting at ...000, the ids ...000 and ...001 are taken and ...002 is the first free one.
    // The list is out of order on purpose: the search must not rely on sorting, nor jump past the
    // highest id.
    EXPECT_EQ(new_resource_pack_set_id(sets, 1700000000), "rp-1700000002");
    EXPECT_EQ(new_resource_pack_set_id(sets, 1700000003), "rp-1700000004");
}

TEST_F(SetsFile, NewPacksJoinTheActiveStoredSetOnceAndNeverTheFullFolder) {
    EXPECT_TRUE(add_packs_to_active_set(temp.path(), {"A.zip"}));
    EXPECT_FALSE(fs::exists(file())) << "all is active: nothing to save";

    // Two sets share the active id; the packs must go to the first one only.
    put(R"({"activeId":"rp-1","sets":[{"id":"rp-1","name":"A","packs":["A.zip"]},{"id":"rp-1","name":"B","packs":[]}]})");
    // A.zip is already in the set, B.zip comes twice, and the other two are not valid pack names.
    // The call still succeeds and adds B.zip once.
    ASSERT_TRUE(add_packs_to_active_set(temp.path(), {"A.zip", "B.zip", ".x.zip", "B.zip", "a/b.zip"}));
    const auto loaded = load_resource_pack_sets(temp.path());
    ASSERT_EQ(loaded.sets.size(), 2u);
    EXPECT_EQ(loaded.sets[0].packs, (std::vector<std::string>{"A.zip", "B.zip"}));
    EXPECT_TRUE(loaded.sets[1].packs.empty());
}

// Each call reads the file, adds one pack and writes it back. Without a lock around the whole
// round, two threads could start from the same text and the later save would drop the other's
// pack.
TEST_F(SetsFile, ChangesAtTheSameMomentAreAllKept) {
    put(R"({"activeId":"rp-1","sets":[{"id":"rp-1","name":"A","packs":[]}]})");
    constexpr int per_thread = 30;
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        // t is captured by value because the loop changes it while the threads run; by reference,
        // threads could share a number and make the same pack names.
        threads.emplace_back([&, t] {
            for (int i = 0; i < per_thread; ++i) {
                // A failed ASSERT leaves only this lambda, so the thread stops early and the final
                // count falls short as well.
                ASSERT_TRUE(add_packs_to_active_set(temp.path(), {fmt::format("{}-{}.zip", t, i)}));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // Three threads with 30 distinct names each must leave 90 packs; a duplicate or a lost update
    // changes the number.
    EXPECT_EQ(load_resource_pack_sets(temp.path()).sets.at(0).packs.size(), 3u * per_thread);
}

}  // namespace ruvo::resource_packs::pack_sets_test
