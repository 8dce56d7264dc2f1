/*
 * Plans conversions for pack folders written into a temporary game directory and checks which jobs
 * come out for a Minecraft version. The tests cover how a declared format and a target version
 * become the converter's version pair, where an automatic run over all packs differs from an
 * explicit request for one, how a deletion marker is honoured or lifted, and versions that plan
 * nothing. Store folders are named by a pack's fingerprint, so a pack has to be written before its
 * store path is asked for.
 */
#include "resource_packs/conversion_plan.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "resource_packs/pack_fingerprints.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::resource_packs::conversion_plan_test {

namespace fs = std::filesystem;
using nlohmann::json;
using test::TempDir;

class ConversionPlanning : public test::TempDirTest {
protected:
    fs::path game() const { return temp / "game"; }
    void pack(const std::string& name, const json& pack_section) const {
        temp.write("game/resourcepacks/" + name + "/pack.mcmeta", json{{"pack", pack_section}}.dump());
    }
    void pack_format(const std::string& name, int format) const {
        pack(name, {{"pack_format", format}, {"description", name}});
    }
    fs::path store_of(const std::string& name) const {
        return game() / ".ruvo" / "resource-pack-conversions" /
               pack_fingerprint(game() / "resourcepacks" / name).value();
    }
    // A failed plan is reported here and then replaced by an empty one, so a caller's check for no
    // jobs may pass after it while the test still fails.
    ConversionPlan plan(const std::string& version, bool automatic, std::optional<std::string> only = {}) const {
        auto planned = plan_resource_pack_conversions(game(), version, automatic, only);
        EXPECT_TRUE(planned) << planned.error();
        return planned.value_or(ConversionPlan{});
    }
    // The reference points into the plan's listing, so the plan has to outlive it; a temporary
    // plan works only within a single expression. A missing name throws, which fails the test.
    static const PackSummary& entry(const ConversionPlan& plan, std::string_view name) {
        for (const auto& summary : plan.listing.packs) {
            if (summary.name == name) return summary;
        }
        throw std::runtime_error("no entry " + std::string(name));
    }
};

TEST_F(ConversionPlanning, VersionPairsAndTheApproximateFlag) {
    const struct {
        int declared;
        std::string version;
        std::string from, to;
        int target;
        bool approximate;
    } cases[] = {
        {15, "1.21.4", "1.20.1", "1.21.4", 46, false},
        {75, "1.20.1", "1.21.8", "1.20.1", 15, false},   // above the converter's range: its newest version
        {15, "1.21.11", "1.20.1", "1.21.8", 75, true},   // beyond its reach: the format is set afterwards
        {69, "1.21.11", "1.21.8", "1.21.8", 75, true},   // both ends beyond: a rewrite only
        {6, "1.21.4-pre1", "1.16.5", "1.21.4", 46, false},
    };
    for (const auto& c : cases) {
        // A new folder per case keeps the plan at one pack, which the check for exactly one job
        // relies on.
        TempDir fresh;
        const fs::path game_dir = fresh / "game";
        fresh.write("game/resourcepacks/P/pack.mcmeta", json{{"pack", {{"pack_format", c.declared}}}}.dump());
        auto planned = plan_resource_pack_conversions(game_dir, c.version, true, std::nullopt);
        ASSERT_TRUE(planned) << planned.error();
        ASSERT_EQ(planned->jobs.size(), 1U) << c.declared << " to " << c.version;
        const ConversionJob& job = planned->jobs[0];
        EXPECT_EQ(job.from_version, c.from) << c.declared << " to " << c.version;
        EXPECT_EQ(job.to_version, c.to) << c.declared << " to " << c.version;
        EXPECT_EQ(job.target_format, c.target);
        EXPECT_EQ(job.approximate, c.approximate) << c.declared << " to " << c.version;
        // Keeps the full version name, as in 1.21.4-pre1, although to_version is cut to 1.21.4 for
        // the converter.
        EXPECT_EQ(job.mc_version, c.version);
        EXPECT_EQ(job.fingerprint, pack_fingerprint(game_dir / "resourcepacks" / "P").value());
        // Format 69 for 1.21.11 gives 1.21.8 on both ends, so the job stays but has no version
        // step for the converter to make.
        EXPECT_EQ(planned->converter_needed, c.from != c.to);
    }
}

TEST_F(ConversionPlanning, AutomaticAndExplicitDifferOnlyWhereThePlayerAsked) {
    pack_format("Fits", 46);
    pack_format("Old", 15);
    pack("NoFormat", {{"description", "none"}});
    pack_format("Unknown", 10);
    pack_format("Copied", 15);
    fs::create_directories(store_of("Copied"));
    // Plain text is enough here: the zip's presence in the store is what makes the pack count as
    // converted.
    temp.write(fs::relative(store_of("Copied") / "1.21.4.zip", temp.path()).string(), "copy");

    const auto automatic = plan("1.21.4", true);
    ASSERT_EQ(automatic.jobs.size(), 1U);
    EXPECT_EQ(automatic.jobs[0].pack_name, "Old");
    EXPECT_EQ(entry(automatic, "Unknown").error, "Unknown uses pack format 10, which the converter does not know.");
    // Packs without a format or with a copy drop out silently; only the unknown format is reported
    // on its entry.
    EXPECT_FALSE(entry(automatic, "NoFormat").error);
    EXPECT_FALSE(entry(automatic, "Copied").error);

    // Asking by name forces no job where a copy exists, no format is declared or no such pack is
    // found.
    for (const std::string name : {"Copied", "NoFormat", "Nowhere"}) {
        EXPECT_TRUE(plan("1.21.4", false, name).jobs.empty()) << name;
    }
    // Fits already declares 46, the format of 1.21.4, so the automatic run passed it over. Asked
    // for by name it still gets a job, from 1.21.4 to itself.
    const auto explicit_fit = plan("1.21.4", false, "Fits");
    ASSERT_EQ(explicit_fit.jobs.size(), 1U);
    EXPECT_EQ(explicit_fit.jobs[0].from_version, "1.21.4");
    EXPECT_FALSE(explicit_fit.converter_needed);
}

TEST_F(ConversionPlanning, AMarkerStopsTheAutomaticRunAndTheExplicitOneLiftsIt) {
    pack_format("Old", 15);
    const fs::path marker = store_of("Old") / "1.21.4.deleted";
    fs::create_directories(marker.parent_path());
    temp.write(fs::relative(marker, temp.path()).string(), "deleted by user");
    // The order matters: the automatic plan has to leave the marker in place, and planning the
    // explicit request is itself what removes it, before any conversion runs.
    EXPECT_TRUE(plan("1.21.4", true).jobs.empty());
    EXPECT_TRUE(fs::exists(marker));
    EXPECT_EQ(plan("1.21.4", false, "Old").jobs.size(), 1U);
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(ConversionPlanning, VersionsWithoutAFormatOrNoValidNamePlanNothing) {
    pack_format("Old", 15);
    const auto unknown = plan("2.0", true);
    EXPECT_TRUE(unknown.listing.notice);
    EXPECT_TRUE(unknown.jobs.empty());
    EXPECT_TRUE(plan("2.0", false, "Old").jobs.empty());
    // The double blank in the message is where the empty version was put in.
    EXPECT_EQ(entry(plan("", false, "Old"), "Old").error, "Minecraft  has no known resource-pack format.");
    // Reads as 1.20.1 for its format, but would name store files with a blank in them.
    EXPECT_TRUE(plan("1.20.1 forge", true).jobs.empty());
    EXPECT_TRUE(plan("1.20.1 forge", false, "Old").jobs.empty());
}

}  // namespace ruvo::resource_packs::conversion_plan_test
