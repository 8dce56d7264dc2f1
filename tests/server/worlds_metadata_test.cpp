/*
 * Checks the reader that takes a world's name, seed, data version and game rules from its NBT
 * files. The first group writes whole world folders with a separate NBT writer and reads them
 * back, covering which file wins, how values become text and which files are refused. The second
 * group skips the file system: it assembles raw bytes, compresses them and hands them straight to
 * the parser, to reach its limits on depth, count and size. Malformed input must end in the
 * matching error text, not in a partial result.
 */
#include "server/worlds/world_metadata.hpp"

#include <gtest/gtest.h>

#include "support/fake_http_server.hpp"
#include "support/result_text.hpp"
#include "support/temp_dir.hpp"
#include "worlds_nbt_fixtures.hpp"

namespace ruvo::server {
namespace {

using Tag = nlohmann::ordered_json;
using test::error_of;
using test::NbtBytes;

// The peer writer takes each tag as an object with `type` and `value`. These helpers build that
// form; a root tag also needs a `name`.
Tag tag(std::string_view type, Tag value) { return {{"type", type}, {"value", std::move(value)}}; }
Tag compound(Tag members) { return tag("compound", std::move(members)); }
Tag nbt_root_of(Tag members) { return {{"type", "compound"}, {"name", ""}, {"value", std::move(members)}}; }

class WorldMetadataFiles : public test::TempDirTest {
protected:
    std::filesystem::path world = temp / "world";
    // Replaces level.dat on each call, so a test can go through several versions of the same
    // world.
    void level(const Tag& data) { test::write_nbt_with_peer(world / "level.dat", test::level_dat_root(data)); }
};

TEST_F(WorldMetadataFiles, ReadsLevelRulesAndGenerationFilesWrittenByAnotherWriter) {
    level({{"LevelName", tag("string", "Snowy Peaks")},
           {"RandomSeed", tag("long", Tag::array({-1, -5}))},  // -(2^32) + ... : high -1, low -5 → -5
           {"DataVersion", tag("int", 3955)},
           {"GameRules", compound({{"doDaylightCycle", tag("string", "false")},
                                   {"minecraft:spawn.radius", tag("string", "4")}})}});
    // Byte rules become booleans, with any non-zero value as true: 1 and -1 give "true", 0 gives
    // "false". The int 3 becomes "3", strings stay as they are, and the nested compound yields no
    // rule.
    const auto rules_root = nbt_root_of({{"data", compound({{"minecraft:keep_inventory", tag("byte", 1)},
                                                        {"minecraft:fire_damage", tag("byte", 0)},
                                                        {"minecraft:mob_griefing", tag("byte", -1)},
                                                        {"minecraft:spawn_radius", tag("int", 3)},
                                                        {"minecraft:label", tag("string", "text")},
                                                        {"nested", compound({{"deep", tag("byte", 1)}})}})}});
    test::write_nbt_with_peer(world / "dimensions/minecraft/overworld/data/minecraft/game_rules.dat", rules_root);
    // Only the first folder that has the file is read.
    test::write_nbt_with_peer(world / "data/minecraft/game_rules.dat",
                              nbt_root_of({{"data", compound({{"ignored_rule", tag("byte", 1)}})}}));
    // Lies in the folder whose game_rules.dat was just passed over, yet it must be read: which
    // folder comes first is settled for each file separately.
    test::write_nbt_with_peer(world / "data/minecraft/world_gen_settings.dat",
                              nbt_root_of({{"data", compound({{"seed", tag("long", Tag::array({0, 42}))}})}}));

    auto metadata = read_world_metadata(world);
    ASSERT_TRUE(metadata) << metadata.error();
    EXPECT_EQ(metadata->level_name, "Snowy Peaks");
    // The seed from world_gen_settings.dat replaces the -5 found in level.dat.
    EXPECT_EQ(metadata->seed, "42");
    EXPECT_EQ(metadata->data_version, 3955);
    // Rules from level.dat and from game_rules.dat end up in one map; `ignored_rule` must not be
    // among them.
    const std::map<std::string, std::string> rules = {
        {"doDaylightCycle", "false"},           {"minecraft:spawn.radius", "4"},
        {"minecraft:keep_inventory", "true"},   {"minecraft:fire_damage", "false"},
        {"minecraft:mob_griefing", "true"},     {"minecraft:spawn_radius", "3"},
        {"minecraft:label", "text"}};
    EXPECT_EQ(metadata->game_rules, rules);
}

TEST_F(WorldMetadataFiles, KeepsTheLaterOfTwoSeedsAndParsesDataVersionsFromText) {
    // The two cases hold the seeds in opposite order, and the later one wins each time. This
    // depends on `Tag` being an ordered JSON type: one that sorts its keys would put RandomSeed
    // first in both.
    const struct {
        Tag data;
        std::optional<std::string> seed;
        std::optional<std::int32_t> data_version;
    } cases[] = {
        {{{"RandomSeed", tag("long", Tag::array({0, 1}))},
          {"WorldGenSettings", compound({{"seed", tag("long", Tag::array({-1, -2}))}})},
          {"DataVersion", tag("string", "3700")}},
         "-2", 3700},
        {{{"WorldGenSettings", compound({{"seed", tag("long", Tag::array({0, 7}))}})},
          {"RandomSeed", tag("string", "typed seed")},
          {"DataVersion", tag("long", Tag::array({1, 0}))}},  // 2^32: not a 32-bit number
         "typed seed", std::nullopt},
    };
    for (const auto& c : cases) {
        level(c.data);
        auto metadata = read_world_metadata(world);
        ASSERT_TRUE(metadata) << metadata.error();
        EXPECT_EQ(metadata->seed, c.seed);
        EXPECT_EQ(metadata->data_version, c.data_version);
    }
}

// The limit lies between 127 and 128 characters for names and values alike. An entry over it is
// dropped whole, not shortened, and the rest of the file is still read.
TEST_F(WorldMetadataFiles, DropsRuleNamesAndValuesOverTheirLimit) {
    const std::string name127(127, 'n'), name128(128, 'm');
    level({{"GameRules", compound({{name127, tag("string", "ok")},
                                   {name128, tag("string", "dropped")},
                                   {"long_value", tag("string", std::string(128, 'v'))}})}});
    auto metadata = read_world_metadata(world);
    ASSERT_TRUE(metadata) << metadata.error();
    EXPECT_EQ(metadata->game_rules, (std::map<std::string, std::string>{{name127, "ok"}}));
}

TEST_F(WorldMetadataFiles, RefusesMissingLinkedAndUncompressedFiles) {
    std::filesystem::create_directories(world);
    EXPECT_NE(error_of(read_world_metadata(world)).find("No such file"), std::string::npos);

    level({{"LevelName", tag("string", "x")}});
    // The link's target is a valid level.dat, so the refusal is due to the link and not to the
    // contents.
    std::filesystem::rename(world / "level.dat", temp / "real.dat");
    std::filesystem::create_symlink(temp / "real.dat", world / "level.dat");
    EXPECT_EQ(error_of(read_world_metadata(world)), "Linked world metadata is not supported.");

    // The link has to go first, so that the next write makes a regular file in the world folder.
    std::filesystem::remove(world / "level.dat");
    // Well-formed NBT that lacks only the gzip wrapping.
    temp.write("world/level.dat", NbtBytes().named(10, "").byte(0).bytes());
    EXPECT_EQ(error_of(read_world_metadata(world)), "World metadata is not a valid Java world.");
}

// The linked folder is empty, so there is no rules file to find in it. The link on the way there
// is refused all the same.
TEST_F(WorldMetadataFiles, ALinkedRulesFolderIsRefused) {
    level({{"LevelName", tag("string", "x")}});
    std::filesystem::create_directories(temp / "elsewhere");
    std::filesystem::create_directory_symlink(temp / "elsewhere", world / "dimensions");
    EXPECT_EQ(error_of(read_world_metadata(world)), "Linked server files or folders are not supported.");
}

// Hand-built bytes: shapes that no writer produces.
std::string nested_world_compounds(int depth) {
    NbtBytes bytes;
    bytes.named(10, "");
    for (int i = 0; i < depth; ++i) bytes.named(10, "c");
    // Runs once more than the loop above because the root compound needs its end byte too: a depth
    // of 48 takes 49 of them.
    for (int i = 0; i <= depth; ++i) bytes.byte(0);
    return bytes.bytes();
}

// Wraps the bytes in valid gzip, so the errors seen by the callers come from the NBT inside. The
// parser fills `metadata` as it goes, and it is handed out only on success.
Result<WorldMetadata> walk_world_nbt(std::string_view raw) {
    WorldMetadata metadata;
    auto done = read_nbt_bytes(test::gzip_bytes(raw), NbtKind::level, metadata);
    if (!done) return fail(std::move(done.error()));
    return metadata;
}

TEST(WorldMetadataBytes, RefusesHostileShapesWithTheirOwnTexts) {
    const std::string two_million_bytes(2000000, '\1');
    // Two limits are told apart. A count of 2,000,001 is refused as such although no elements
    // follow, so the check comes before reading them. A count of 2,000,000 is allowed, but list
    // elements also add to the complexity total and exceed it together with the tags around them,
    // while the same number of longs in an array passes.
    const struct {
        const char* what;
        std::string raw;
        std::string expected;
    } cases[] = {
        {"empty", "", "Truncated world metadata."},
        {"root is a string", NbtBytes().named(8, "").text("x").bytes(), "World metadata is missing its root compound."},
        {"depth 48", nested_world_compounds(48), "(success)"},
        {"depth 49", nested_world_compounds(49), "World metadata exceeds its complexity limit."},
        {"list of 2,000,000 bytes", NbtBytes().named(10, "").named(9, "l").byte(1).u32(2000000).raw(two_million_bytes).byte(0).bytes(),
         "World metadata exceeds its complexity limit."},
        {"list count above the limit", NbtBytes().named(10, "").named(9, "l").byte(1).u32(2000001).bytes(),
         "World metadata array exceeds its limit."},
        {"int array count 0xFFFFFFFF", NbtBytes().named(10, "").named(11, "a").u32(0xFFFFFFFF).bytes(),
         "World metadata array exceeds its limit."},
        {"long array of 2,000,000", NbtBytes().named(10, "").named(12, "a").u32(2000000).raw(std::string(16000000, '\0')).byte(0).bytes(),
         "(success)"},
        {"empty end list", NbtBytes().named(10, "").named(9, "l").byte(0).u32(0).byte(0).bytes(), "(success)"},
        {"empty list of an unknown type", NbtBytes().named(10, "").named(9, "l").byte(77).u32(0).byte(0).bytes(), "(success)"},
        {"end list with an element", NbtBytes().named(10, "").named(9, "l").byte(0).u32(1).byte(0).bytes(),
         "Invalid world metadata list."},
        {"tag type 13", NbtBytes().named(10, "").named(13, "x").byte(0).bytes(), "Invalid world metadata tag."},
        {"bytes after the root", NbtBytes().named(10, "").byte(0).raw("trailing garbage").bytes(), "(success)"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(walk_world_nbt(c.raw)), c.expected) << c.what;
}

TEST(WorldMetadataBytes, EveryTruncationIsReportedAsSuch) {
    // Mixes strings, a long, a list, an int array and a double, so that the cuts fall inside each
    // kind of payload as well as in names and counts. The last two zero bytes close Data and the
    // root.
    const std::string whole = NbtBytes()
                                  .named(10, "root")
                                  .named(10, "Data")
                                  .named(8, "LevelName").text("Cut")
                                  .named(4, "RandomSeed").u64(99)
                                  .named(9, "list").byte(3).u32(2).u32(1).u32(2)
                                  .named(11, "ints").u32(1).u32(5)
                                  .named(6, "d").u64(0)
                                  .byte(0)
                                  .byte(0)
                                  .bytes();
    // The uncut bytes must parse first; otherwise the errors in the loop would prove nothing about
    // the cuts.
    auto full = walk_world_nbt(whole);
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(full->level_name, "Cut");
    EXPECT_EQ(full->seed, "99");
    // Each prefix is compressed on its own, so the gzip stream is complete and only the NBT ends
    // early. Even a cut of the single last byte counts, as it leaves the root open. Length 0 is
    // the "empty" case of the table above.
    for (std::size_t length = 1; length < whole.size(); ++length)
        EXPECT_EQ(error_of(walk_world_nbt(whole.substr(0, length))), "Truncated world metadata.") << length;
}

TEST(WorldMetadataBytes, TakesExactly32MiBInflatedAndRefusesOneByteMore) {
    // Four bytes: the type, two for the name's length, and the end tag. The zeros that fill up the
    // rest come after the root, where the parser tolerates anything, so size alone decides the
    // result.
    const std::string root = NbtBytes().named(10, "").byte(0).bytes();
    std::string exact = root + std::string(nbt_inflated_limit - root.size(), '\0');
    EXPECT_EQ(error_of(walk_world_nbt(exact)), "(success)");
    exact.push_back('\0');
    EXPECT_EQ(error_of(walk_world_nbt(exact)), "World metadata exceeds its size limit.");
}

TEST(WorldMetadataBytes, ReplacesInvalidUtf8InNamesAndValues) {
    // The byte 0xFF never occurs in valid UTF-8 and is replaced by U+FFFD, the three bytes EF BF
    // BD. The literals are split before the b because it is a hex digit and would otherwise become
    // part of the escape.
    auto metadata = walk_world_nbt(NbtBytes().named(10, "").named(10, "Data").named(8, "LevelName").text("a\xff" "b").byte(0).byte(0).bytes());
    ASSERT_TRUE(metadata) << metadata.error();
    EXPECT_EQ(metadata->level_name, "a\xEF\xBF\xBD" "b");
}

}  // namespace
}  // namespace ruvo::server
