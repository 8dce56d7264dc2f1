// The five set commands through ruvo-call: what they write into the sets file, byte for byte,
// what they refuse, and that the listing they answer shows the change.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pack_call_fixture.hpp"

namespace ruvo::resource_packs::set_calls_test {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Whole seconds since the epoch, the same unit that the set ids count in.
std::int64_t now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

class SetCalls : public call_test::PackCallTest {
protected:
    // Takes args by value, so adding the version does not touch the caller's object. The answer is
    // parsed as the pack listing that each set command returns after its change.
    Json listing(std::string_view command, Json args) {
        args["mcVersion"] = "1.21.4";
        return Json::parse(answer(command, args));
    }
    std::string refused(std::string_view command, Json args) {
        args["mcVersion"] = "1.21.4";
        return refusal(command, args);
    }
    std::string sets_text() const { return test::TempDir::read(sets_file()); }
};

TEST_F(SetCalls, CreateStoresTheTrimmedNameAsTheNewActiveSet) {
    // 48 characters is the longest name allowed. With the blanks around it the argument has 51, so
    // the test passes only if the length is measured after trimming.
    const std::string name(48, 'n');
    const Json answer = listing("create_resource_pack_set", {{"name", "  " + name + "\t"}});
    // The id depends on the clock, so only its prefix is checked and the value is reused to build
    // the expected texts below.
    const std::string id = answer["activeSetId"];
    EXPECT_TRUE(id.starts_with("rp-")) << id;
    EXPECT_EQ(answer["sets"], Json::parse(fmt::format(R"([{{"id":"{}","name":"{}","packs":[]}}])", id, name)));
    // Doubled braces stand for single ones in a fmt format string. The text ends without a
    // newline.
    EXPECT_EQ(sets_text(), fmt::format("{{\n  \"activeId\": \"{}\",\n  \"sets\": [\n    {{\n      \"id\": \"{}\",\n"
                                       "      \"name\": \"{}\",\n      \"packs\": []\n    }}\n  ]\n}}",
                                       id, id, name));
    EXPECT_EQ(answer["packs"], Json::array());
    EXPECT_EQ(answer["mcVersion"], "1.21.4");
}

TEST_F(SetCalls, ANameOfBlanksOrOverFortyEightCharactersIsRefused) {
    // Nothing left after trimming, one character too many, and one too many behind blanks that
    // must not count.
    for (const std::string& name : {std::string("  \t "), std::string(49, 'x'), std::string("  ") + std::string(49, 'x')}) {
        EXPECT_EQ(refused("create_resource_pack_set", {{"name", name}}), "Choose a name for this resource pack set.");
    }
    // A refused name must not even create the file.
    EXPECT_FALSE(fs::exists(sets_file()));
}

TEST_F(SetCalls, SetsMadeInTheSameSecondGetIdsOfTheirOwn) {
    // Every id from a little before now to well after is taken, so the new one must count past them.
    const std::int64_t now = now_seconds();
    Json taken = Json::array();
    // Takes 33 ids, from now - 2 to now + 30. The command reads the clock itself, a little later
    // than this test did; as long as that falls within the range, the first free id is now + 31
    // whatever the exact second.
    for (std::int64_t s = now - 2; s <= now + 30; ++s) taken.push_back({{"id", fmt::format("rp-{}", s)}, {"name", "old"}, {"packs", Json::array()}});
    put(".ruvo/resource-pack-sets.json", Json{{"activeId", "all"}, {"sets", taken}}.dump());

    const Json first = listing("create_resource_pack_set", {{"name", "First"}});
    EXPECT_EQ(first["activeSetId"], fmt::format("rp-{}", now + 31));
    const Json second = listing("clone_resource_pack_set", {{"id", first["activeSetId"]}});
    // The first new set already holds now + 31, so the clone moves one further.
    EXPECT_EQ(second["activeSetId"], fmt::format("rp-{}", now + 32));
    EXPECT_EQ(second["sets"].back()["name"], "First copy");

    const Json after_delete = listing("delete_resource_pack_set", {{"id", first["activeSetId"]}});
    // The 33 old sets plus two new ones, less the deleted one, leaves 34.
    EXPECT_EQ(after_delete["sets"].size(), taken.size() + 1) << "only the first of the two new sets went";
    // Deleting a set that is not active leaves the choice alone.
    EXPECT_EQ(after_delete["activeSetId"], second["activeSetId"]);
}

TEST_F(SetCalls, CloningTheFullFolderCopiesItsPacksInListingOrder) {
    // Created out of order, so the expected order cannot come from the order of creation. The zips
    // are empty: listing them does not depend on their content. A folder with a pack.mcmeta counts
    // as a pack, a text file does not.
    put("resourcepacks/b.zip", "");
    put("resourcepacks/A.zip", "");
    put("resourcepacks/c/pack.mcmeta", "{}");
    put("resourcepacks/notes.txt", "");
    const Json answer = listing("clone_resource_pack_set", {{"id", "all"}});
    ASSERT_EQ(answer["sets"].size(), 1u);
    // The full folder is not a stored set, yet it can be cloned; its copy is named after its
    // display name.
    EXPECT_EQ(answer["sets"][0]["name"], "All installed copy");
    EXPECT_EQ(answer["sets"][0]["packs"], Json::parse(R"(["A.zip","b.zip","c"])"));
    EXPECT_EQ(answer["activeSetId"], answer["sets"][0]["id"]);
    EXPECT_EQ(refused("clone_resource_pack_set", {{"id", "rp-404"}}), "That resource pack set was not found.");
}

TEST_F(SetCalls, DeletingPickingAndRemovingPacks) {
    // A.zip stands twice in the first set so that the removal below has to take out both entries,
    // not just the first.
    put(".ruvo/resource-pack-sets.json",
        R"({"activeId":"rp-2","sets":[{"id":"rp-1","name":"One","packs":["A.zip","B.zip","A.zip"]},)"
        R"({"id":"rp-2","name":"Two","packs":[]}]})");
    EXPECT_EQ(refused("delete_resource_pack_set", {{"id", "all"}}), "The full folder can't be deleted.");
    EXPECT_EQ(refused("set_active_resource_pack_set", {{"id", "rp-9"}}), "That resource pack set was not found.");
    // "all" is a valid choice but not a stored set, so there is nothing to remove a pack from.
    EXPECT_EQ(refused("remove_resource_pack_from_set", {{"setId", "all"}, {"packName", "A.zip"}}),
              "That resource pack set was not found.");
    for (const char* bad : {"a/b.zip", ".A.zip", ""}) {
        EXPECT_EQ(refused("remove_resource_pack_from_set", {{"setId", "rp-1"}, {"packName", bad}}),
                  "Invalid resource pack name.");
    }

    Json answer = listing("remove_resource_pack_from_set", {{"setId", "rp-1"}, {"packName", "A.zip"}});
    EXPECT_EQ(answer["sets"][0]["packs"], Json::parse(R"(["B.zip"])"));
    answer = listing("set_active_resource_pack_set", {{"id", "rp-1"}});
    EXPECT_EQ(answer["activeSetId"], "rp-1");
    // Deleting an unknown id is not an error, unlike activating or cloning one; both sets stay.
    answer = listing("delete_resource_pack_set", {{"id", "rp-404"}});
    EXPECT_EQ(answer["sets"].size(), 2u);
    // This set was made active just above, so deleting it must also move the choice back to "all"
    // or the file would name a set that is gone.
    answer = listing("delete_resource_pack_set", {{"id", "rp-1"}});
    EXPECT_EQ(answer["activeSetId"], "all");
    EXPECT_EQ(sets_text(), R"({
  "activeId": "all",
  "sets": [
    {
      "id": "rp-2",
      "name": "Two",
      "packs": []
    }
  ]
})");
}

// No sets file exists beforehand. The command works from the default state and then writes it, so
// the file is there afterwards.
TEST_F(SetCalls, ActivatingTheFullFolderNeedsNoFile) {
    EXPECT_EQ(listing("set_active_resource_pack_set", {{"id", "all"}})["activeSetId"], "all");
    EXPECT_EQ(sets_text(), "{\n  \"activeId\": \"all\",\n  \"sets\": []\n}");
}

TEST_F(SetCalls, TheNextSaveMovesACorruptFileAside) {
    // Ends after a comma inside the sets array, so it cannot be parsed as JSON.
    const std::string corrupt = R"({"activeId":"rp-1","sets":[{"id":"rp-1","name":"Keep me","packs":["A.zip"]},)";
    put(".ruvo/resource-pack-sets.json", corrupt);
    // The answer shows no sets although the old text names one: an unreadable file loads as empty,
    // and the save that follows is what must keep the old text.
    EXPECT_EQ(listing("set_active_resource_pack_set", {{"id", "all"}})["sets"], Json::array());
    std::vector<std::string> aside;
    for (const auto& name : test::names_in(game() / ".ruvo")) {
        if (name.starts_with("resource-pack-sets.corrupt-")) aside.push_back(name);
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(test::TempDir::read(game() / ".ruvo" / aside[0]), corrupt);
}

}  // namespace ruvo::resource_packs::set_calls_test
