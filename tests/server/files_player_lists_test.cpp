/*
 * Checks the JSON player lists kept in a server folder: reading and writing one list, and adding
 * the owner to whitelist.json and, if asked, to ops.json. Adding the owner first checks the name
 * and uuid, then handles the whitelist, then the operators, and each list is read and matched by
 * uuid before it is written. The expected texts are compared byte for byte, so field order,
 * indentation and the lack of a final line feed all count.
 */
#include "server/files/player_lists.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/result_text.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::server {
namespace {

using test::error_of;

// The form in which a uuid is stored: lower case with dashes. The two expected files below hold
// the same value and have to change with it.
constexpr std::string_view owner_uuid = "0f3c5e7a-1b2d-4c6e-8f90-a1b2c3d4e5f6";
constexpr std::string_view owner_whitelist =
    "[\n  {\n    \"uuid\": \"0f3c5e7a-1b2d-4c6e-8f90-a1b2c3d4e5f6\",\n    \"name\": \"Owner_1\"\n  }\n]";
// An owner made operator gets level 4 and no bypass of the player limit, both written out.
constexpr std::string_view owner_ops =
    "[\n  {\n    \"uuid\": \"0f3c5e7a-1b2d-4c6e-8f90-a1b2c3d4e5f6\",\n    \"name\": \"Owner_1\",\n"
    "    \"level\": 4,\n    \"bypassesPlayerLimit\": false\n  }\n]";

// A rename gives the path a new inode, so an unchanged one shows that the file was not rewritten.
ino_t inode_of(const std::filesystem::path& file) {
    struct stat info{};
    // EXPECT is used because ASSERT cannot return from a function with a result. If stat fails,
    // the zeroed struct gives 0.
    EXPECT_EQ(::stat(file.c_str(), &info), 0);
    return info.st_ino;
}

class PlayerLists : public test::TempDirTest {
protected:
    std::string read(std::string_view name) const {
        const auto file = temp / name;
        // "(none)" stands for a file that does not exist, so one comparison covers both content
        // and absence.
        return std::filesystem::exists(file) ? test::TempDir::read(file) : "(none)";
    }
};

TEST_F(PlayerLists, ReadsEveryFieldAndWritesOnlyThoseInTheirOrder) {
    // The fields come in a jumbled order, with nulls and an unknown "future" key. After the round
    // trip they follow a fixed order, uuid first, while the null fields and the unknown key are
    // gone; "bypassesPlayerLimit": true stays because it has a value.
    temp.write("banned-players.json", R"([
      {"name": "Griefer", "uuid": "u1", "expires": "forever", "source": "RUVO", "created": "2026-01-02 03:04:05 +0100",
       "reason": "Banned by the server owner", "bypassesPlayerLimit": null, "future": {"x": 1}},
      {"uuid": "u2", "name": "Op", "level": null, "bypassesPlayerLimit": true}
    ])");
    const auto players = read_player_list(temp / "banned-players.json");
    ASSERT_TRUE(players) << players.error();
    ASSERT_TRUE(write_player_list(temp / "banned-players.json", *players));
    EXPECT_EQ(read("banned-players.json"),
              "[\n  {\n    \"uuid\": \"u1\",\n    \"name\": \"Griefer\",\n    \"reason\": \"Banned by the server owner\",\n"
              "    \"created\": \"2026-01-02 03:04:05 +0100\",\n    \"source\": \"RUVO\",\n    \"expires\": \"forever\"\n"
              "  },\n  {\n    \"uuid\": \"u2\",\n    \"name\": \"Op\",\n    \"bypassesPlayerLimit\": true\n  }\n]");
}

TEST_F(PlayerLists, AMissingFileIsAnEmptyList) {
    const auto players = read_player_list(temp / "whitelist.json");
    ASSERT_TRUE(players) << players.error();
    // Absence counts as success, so callers need no check of their own before the first write.
    EXPECT_TRUE(players->empty());
}

TEST_F(PlayerLists, AListOfAnotherShapeCannotBeRead) {
    // The levels 300 and -1 are whole numbers outside the accepted range, while 4.5 and "4" are of
    // the wrong type. The last text is a valid list followed by a second one, so reading has to go
    // on to the end of the file.
    const char* lists[] = {
        R"([{"uuid": "u"}])",                                 // no name
        R"([{"name": "n"}])",                                 // no uuid
        R"([{"uuid": "u", "name": "n", "level": 300}])",
        R"([{"uuid": "u", "name": "n", "level": -1}])",
        R"([{"uuid": "u", "name": "n", "level": 4.5}])",
        R"([{"uuid": "u", "name": "n", "level": "4"}])",
        R"([{"uuid": "u", "name": "n", "name": "m"}])",       // a key twice
        R"([["u", "n"]])",                                    // fields by position
        R"({"uuid": "u", "name": "n"})",
        R"([] [])",
    };
    for (const char* text : lists) {
        SCOPED_TRACE(text);
        temp.write("ops.json", text);
        const auto read = read_player_list(temp / "ops.json");
        // Only the start of the message is fixed here; what follows depends on the fault found.
        EXPECT_TRUE(error_of(read).starts_with("Could not read server data: ")) << error_of(read);
    }
}

TEST_F(PlayerLists, OwnerGoesOntoTheWhitelistAndOptionallyTheOperators) {
    const struct {
        bool make_operator;
        // Without the operator step ops.json must not even be created, not merely be an empty
        // list.
        std::string_view ops;
    } cases[] = {{true, owner_ops}, {false, "(none)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.make_operator);
        // A new folder for each case, or the ops.json written by the first would still be there in
        // the second.
        test::TempDir dir;
        // The uuid is given in upper case without dashes, yet the files have to hold the dashed
        // lower-case form of owner_uuid.
        ASSERT_TRUE(write_owner_player_lists(dir.path(), "0F3C5E7A1B2D4C6E8F90A1B2C3D4E5F6", "Owner_1", c.make_operator));
        EXPECT_EQ(test::TempDir::read(dir / "whitelist.json"), owner_whitelist);
        EXPECT_EQ(std::filesystem::exists(dir / "ops.json") ? test::TempDir::read(dir / "ops.json") : "(none)", c.ops);
    }
}

TEST_F(PlayerLists, OwnerIsAddedOnceWhateverFormItsUuidIsGivenIn) {
    ASSERT_TRUE(write_owner_player_lists(temp.path(), owner_uuid, "Owner_1", true));
    // Taken after the first call, so they belong to files that already list the owner.
    const auto whitelist_inode = inode_of(temp / "whitelist.json");
    const auto ops_inode = inode_of(temp / "ops.json");
    // The third form has its dashes in odd places and two at the end. With the dashes dropped, 4
    // and 28 digits make the same 32, so it is still the same player.
    for (const std::string_view again : {owner_uuid, std::string_view("0F3C5E7A1B2D4C6E8F90A1B2C3D4E5F6"),
                                         std::string_view("0f3c-5e7a1b2d4c6e8f90a1b2c3d4e5f6--")}) {
        SCOPED_TRACE(again);
        ASSERT_TRUE(write_owner_player_lists(temp.path(), again, "Owner_1", true));
        EXPECT_EQ(read("whitelist.json"), owner_whitelist);
        EXPECT_EQ(read("ops.json"), owner_ops);
    }
    // The content alone could not show this, since writing the same list again would give the same
    // bytes.
    EXPECT_EQ(inode_of(temp / "whitelist.json"), whitelist_inode);
    EXPECT_EQ(inode_of(temp / "ops.json"), ops_inode);
}

// The uuid decides: the same uuid under another name is left alone, another uuid under the
// same name in other letters is a second entry.
TEST_F(PlayerLists, OwnerIsMatchedByUuidAlone) {
    // Kept on one line on purpose: a rewrite would indent it, so finding the text unchanged shows
    // that the list was left alone despite the other name.
    const std::string same_uuid_other_name = R"([{"uuid": "0f3c5e7a-1b2d-4c6e-8f90-a1b2c3d4e5f6", "name": "OldName"}])";
    temp.write("whitelist.json", same_uuid_other_name);
    temp.write("ops.json", R"([{"uuid": "11111111-2222-3333-4444-555555555555", "name": "owner_1", "level": 2}])");
    ASSERT_TRUE(write_owner_player_lists(temp.path(), owner_uuid, "Owner_1", true));
    EXPECT_EQ(read("whitelist.json"), same_uuid_other_name);
    // The new entry goes to the end. The existing one keeps its level of 2 and gains no
    // bypassesPlayerLimit, as a field missing on reading is not filled in.
    EXPECT_EQ(read("ops.json"),
              "[\n  {\n    \"uuid\": \"11111111-2222-3333-4444-555555555555\",\n    \"name\": \"owner_1\",\n"
              "    \"level\": 2\n  },\n  {\n    \"uuid\": \"0f3c5e7a-1b2d-4c6e-8f90-a1b2c3d4e5f6\",\n"
              "    \"name\": \"Owner_1\",\n    \"level\": 4,\n    \"bypassesPlayerLimit\": false\n  }\n]");
}

TEST_F(PlayerLists, RefusesABadOwnerBeforeTouchingAnyFile) {
    // A name has 1 to 16 ASCII letters, digits or underscores: "A234567890123456x" is one too long
    // with 17, and an accented letter is refused like the dash. The first bad uuid has 31 hex
    // digits instead of 32.
    const struct {
        std::string_view uuid;
        std::string_view name;
        std::string_view error;
    } cases[] = {
        {owner_uuid, "", "Invalid owner username."},
        {owner_uuid, "A234567890123456x", "Invalid owner username."},
        {owner_uuid, "Owner-1", "Invalid owner username."},
        {owner_uuid, "Ow\xc3\xa9ner", "Invalid owner username."},
        {"0f3c5e7a1b2d4c6e8f90a1b2c3d4e5f", "Owner_1", "Invalid Minecraft profile ID."},
        {"", "Owner_1", "Invalid Minecraft profile ID."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_of(write_owner_player_lists(temp.path(), c.uuid, c.name, true)), c.error);
    }
    // The longest name allowed, 16 characters. The refused calls all asked for an operator, so an
    // ops.json in the listing would show that one of them had written before checking.
    ASSERT_TRUE(write_owner_player_lists(temp.path(), owner_uuid, "A234567890123456", false));
    EXPECT_EQ(test::names_in(temp.path()), std::vector<std::string>{"whitelist.json"});
}

TEST_F(PlayerLists, AnUnreadableOperatorListFailsAfterTheWhitelistIsWritten) {
    temp.write("ops.json", "not json");
    // The whitelist is done first and not rolled back when the operator step fails. A later call
    // can simply be repeated, since an owner already listed is not added twice.
    const auto added = write_owner_player_lists(temp.path(), owner_uuid, "Owner_1", true);
    EXPECT_TRUE(error_of(added).starts_with("Could not read server data: ")) << error_of(added);
    EXPECT_EQ(read("whitelist.json"), owner_whitelist);
    EXPECT_EQ(read("ops.json"), "not json");
    // Without the operator step the broken list is not even read.
    test::TempDir other;
    other.write("ops.json", "not json");
    EXPECT_TRUE(write_owner_player_lists(other.path(), owner_uuid, "Owner_1", false));
}

}  // namespace
}  // namespace ruvo::server
