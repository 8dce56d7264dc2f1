/*
 * Deletes converted copies from a store built on disk for each test. The fixture writes one pack
 * and derives the store's path from that pack's fingerprint; each test then plants files there,
 * calls delete_converted_copy and looks at what is left. One test has only records and no zip, the
 * other a zip that is a symlink leading out of the store.
 */
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "resource_packs/conversion_commands.hpp"
#include "resource_packs/pack_fingerprints.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::resource_packs::conversion_delete_test {

namespace fs = std::filesystem;
using test::TempDir;

class CopyDeletion : public test::TempDirTest {
protected:
    void SetUp() override {
        temp.write("game/resourcepacks/Pack/pack.mcmeta", R"({"pack":{"pack_format":15}})");
        store = game() / ".ruvo" / "resource-pack-conversions" /
                pack_fingerprint(game() / "resourcepacks" / "Pack").value();
        fs::create_directories(store);
    }
    fs::path game() const { return temp / "game"; }
    fs::path store;
};

TEST_F(CopyDeletion, WithoutACopyTheRecordsGoAndTheMarkerIsWritten) {
    std::ofstream(store / "1.21.4.json") << "{}";
    std::ofstream(store / "1.21.4.error") << "old failure";
    // Belongs to another version, so it has to survive a deletion for 1.21.4.
    std::ofstream(store / "1.20.1.json") << "{}";
    auto listing = delete_converted_copy(game(), "Pack", "1.21.4");
    ASSERT_TRUE(listing) << listing.error();
    EXPECT_EQ(test::names_in(store), (std::vector<std::string>{"1.20.1.json", "1.21.4.deleted"}));
    EXPECT_EQ(TempDir::read(store / "1.21.4.deleted"), "deleted by user");
}

TEST_F(CopyDeletion, ACopyThatLeadsOutOfTheStoreIsNotDeleted) {
    const fs::path outside = temp.write("elsewhere/keep.zip", "not the store's");
    fs::create_symlink(outside, store / "1.21.4.zip");
    auto listing = delete_converted_copy(game(), "Pack", "1.21.4");
    ASSERT_FALSE(listing);
    EXPECT_EQ(listing.error(), "Refusing to delete a file outside the conversion store.");
    EXPECT_EQ(TempDir::read(outside), "not the store's");
    // A refusal must leave no marker, or the automatic run would skip the pack as if its copy had
    // been deleted.
    EXPECT_FALSE(fs::exists(store / "1.21.4.deleted"));
}

}  // namespace ruvo::resource_packs::conversion_delete_test
