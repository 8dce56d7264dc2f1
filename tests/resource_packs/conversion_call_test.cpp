// The conversion commands through ruvo-call, with the fake converter run by the real Java.

#include <algorithm>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "conversion_call_fixture.hpp"
#include "core/zip/archive.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::resource_packs::conversion_test {

namespace fs = std::filesystem;
using test::TempDir;
using test::names_in;
using nlohmann::json;

namespace conversion_call_detail {

// The pointer refers into the listing, so the listing must outlive it; a temporary one lasts only
// to the end of the full expression. Null means that no pack has that name.
const json* entry_named(const json& listing, std::string_view name) {
    for (const auto& entry : listing["packs"]) {
        if (entry["name"] == name) return &entry;
    }
    return nullptr;
}

// A failure is reported here and gives an empty string, which copy_mcmeta cannot parse, so that
// helper then throws.
std::string copy_entry(const fs::path& copy, std::string_view name) {
    auto archive = core::zip::Archive::open(copy);
    EXPECT_TRUE(archive) << archive.error();
    if (!archive) return {};
    auto bytes = archive->read(name);
    EXPECT_TRUE(bytes) << bytes.error();
    return bytes.value_or("");
}

// The root pack.mcmeta of a converted copy, parsed.
json copy_mcmeta(const fs::path& copy) { return json::parse(copy_entry(copy, "pack.mcmeta")); }

// Gives up after 3000 sleeps of 20 ms, about a minute, and leaves it to the caller to act on the
// false.
bool wait_for_file(const fs::path& file) {
    for (int i = 0; i < 3000; ++i) {
        if (fs::exists(file)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace conversion_call_detail

using namespace conversion_call_detail;

TEST_F(ConversionCallTest, EnsureConvertsWhatDoesNotFitAndLeavesTheRestAlone) {
    install_fake_jar();
    zip_pack("Old.zip", 15);
    folder_pack("Older", 6);
    folder_pack("Fits", 46);
    const auto call_result = call("ensure_resource_pack_conversions", {{"mcVersion", "1.21.4"}});
    ASSERT_EQ(call_result.code, 0) << call_result.answer;
    // The exact list shows that the packs are handled one after the other, and that the one that
    // fits sends no event.
    EXPECT_EQ(call_result.events,
              (std::vector<std::string>{progress("Old.zip", "Converting\u2026"), progress("Old.zip", "Ready"),
                                        progress("Older", "Converting\u2026"), progress("Older", "Ready")}));
    // The source version follows from the declared format: 15 is recorded as 1.20.1 and 6 as
    // 1.16.5.
    for (const auto& [pack, from] : {std::pair{"Old.zip", "1.20.1"}, std::pair{"Older", "1.16.5"}}) {
        const fs::path store = store_of(pack);
        EXPECT_EQ(copy_entry(store / "1.21.4.zip", "converted-by-fake.txt"), std::string(from) + " -> 1.21.4");
        const std::string sidecar = TempDir::read(store / "1.21.4.json");
        // ordered_json keeps the keys in the order of the file. Plain json would sort them, and
        // the byte comparison with dump(2) below would then depend on the names of the keys.
        const auto parsed = nlohmann::ordered_json::parse(sidecar);
        EXPECT_EQ(parsed["from_version"], from);
        EXPECT_EQ(parsed["to_version"], "1.21.4");
        EXPECT_TRUE(parsed["note"].is_null());
        EXPECT_EQ(sidecar, parsed.dump(2)) << "pretty, with no final line break";
        EXPECT_FALSE(fs::exists(store / "1.21.4.zip.partial"));
        EXPECT_FALSE(fs::exists(store / "1.21.4.error"));
    }
    EXPECT_FALSE(fs::exists(game() / ".ruvo" / "resource-pack-conversions" / "Fits"));
    const json listing = call_result.listing();
    EXPECT_FALSE(listing["superseded"]);
    EXPECT_EQ((*entry_named(listing, "Old.zip"))["copies"].size(), 1U);
    EXPECT_TRUE((*entry_named(listing, "Fits"))["copies"].empty());
    EXPECT_EQ(names_in(sandbox()), std::vector<std::string>{}) << "emptied after packing";
}

TEST_F(ConversionCallTest, BeyondTheConvertersRangeTheCopyIsSetToTheTargetFormatWithANote) {
    install_fake_jar();
    folder_pack("Old", 15);
    const auto result = call("ensure_resource_pack_conversions", {{"mcVersion", "1.21.11"}});
    ASSERT_EQ(result.code, 0) << result.answer;
    const fs::path store = store_of("Old");
    const json mcmeta = copy_mcmeta(store / "1.21.11.zip");
    // All three fields must name the target's format, not the one the converter reached.
    EXPECT_EQ(mcmeta["pack"]["pack_format"], 75);
    EXPECT_EQ(mcmeta["pack"]["min_format"], 75);
    EXPECT_EQ(mcmeta["pack"]["max_format"], 75);
    const json sidecar = json::parse(TempDir::read(store / "1.21.11.json"));
    // The sidecar records the version the converter really produced, 1.21.8, although the file is
    // named for the requested 1.21.11.
    EXPECT_EQ(sidecar["to_version"], "1.21.8");
    EXPECT_EQ(sidecar["note"],
              "Converted with ResourcePackConverter up to 1.21.8, then the copy's pack format was set to 75.");
}

TEST_F(ConversionCallTest, ConverterFailuresAreRecordedBesideTheCopy) {
    install_fake_jar();
    std::string noise;
    // Letters that cycle make a cut at the wrong place show up. From index 1500 the text starts
    // with "s", since 1500 % 26 is 18, and 500 characters remain: the recorded error keeps only
    // the end of the output.
    for (int i = 0; i < 2000; ++i) noise.push_back(static_cast<char>('a' + i % 26));
    const fs::path outside = temp / "outside";
    const struct {
        std::string pack;
        std::string mode;
        std::string error;
    } cases[] = {
        {"Fails", "fail", "ResourcePackConverter failed (1). " + noise.substr(1500)},
        {"Twice", "two-outputs", "Converter produced more than one pack."},
        {"FileOut", "file-output", "Converter did not produce a copy."},
        {"LinkOut", "link-out\n" + outside.string(), "Converter output left the sandbox."},
    };
    // All four packs go through one call, so the test also shows that a failing pack does not stop
    // those after it.
    for (const auto& c : cases) folder_pack(c.pack, 15, c.mode);
    const auto result = call("ensure_resource_pack_conversions", {{"mcVersion", "1.21.4"}});
    // Failures of single packs are not a failure of the command, which still exits with 0 and
    // prints a listing.
    ASSERT_EQ(result.code, 0) << result.answer;
    const json listing = result.listing();
    for (const auto& c : cases) {
        const fs::path store = store_of(c.pack);
        EXPECT_EQ(TempDir::read(store / "1.21.4.error"), c.error) << c.pack;
        EXPECT_FALSE(fs::exists(store / "1.21.4.zip")) << c.pack;
        EXPECT_FALSE(fs::exists(store / "1.21.4.zip.partial")) << c.pack;
        // The same text has to reach three places: the error file, a progress event and the
        // listing.
        EXPECT_NE(std::ranges::find(result.events, progress(c.pack, c.error)), result.events.end()) << c.pack;
        EXPECT_EQ((*entry_named(listing, c.pack))["error"], c.error) << c.pack;
    }
    EXPECT_TRUE(fs::exists(outside / "pack.mcmeta")) << "the link's target is left alone";
}

TEST_F(ConversionCallTest, RewriteOnlyJobsNeedNoJar) {
    folder_pack("Newer", 69);
    const auto result = call("ensure_resource_pack_conversions", {{"mcVersion", "1.21.11"}});
    ASSERT_EQ(result.code, 0) << result.answer;
    EXPECT_EQ(result.events.back(), progress("Newer", "Ready"));
    EXPECT_EQ(copy_mcmeta(store_of("Newer") / "1.21.11.zip")["pack"]["pack_format"], 75);
    // The jar was never installed, and the run must not have put one there either.
    EXPECT_FALSE(fs::exists(app_data() / "tools" / "ResourcePackConverter-2.2.6.jar"));
}

TEST_F(ConversionCallTest, APackChangedWhileTheConverterRunsGetsNoCopy) {
    install_fake_jar();
    const fs::path release = temp / "release";
    folder_pack("Busy", 15, "block\n" + release.string());
    // Taken before the pack is edited; afterwards store_of would give the folder of the new
    // fingerprint, where the error is not recorded.
    const fs::path store = store_of("Busy");
    ConversionCall result;
    std::thread running([&] { result = call("ensure_resource_pack_conversions", {{"mcVersion", "1.21.4"}}); });
    // The result is kept and asserted only after the join. A failed ASSERT returns from the test,
    // and destroying a thread that is still joinable ends the whole program.
    const bool started = wait_for_file(temp / "release.started");
    // The edit has to fall between the start and the release, while the converter is still held.
    // Made before the start, it would be a change before conversion, which has a different
    // message.
    temp.write("game/resourcepacks/Busy/extra.txt", "added meanwhile");
    // Written even if the start was never seen, so that a converter waiting for it can end and the
    // join can return.
    temp.write("release", "");
    running.join();
    ASSERT_TRUE(started);
    // The other thread writes the result, so it is read only after the join.
    ASSERT_EQ(result.code, 0) << result.answer;
    const std::string text =
        "The original resource pack changed during conversion and was not replaced. The new copy was discarded.";
    EXPECT_EQ(TempDir::read(store / "1.21.4.error"), text);
    EXPECT_EQ(result.events.back(), progress("Busy", text));
    EXPECT_FALSE(fs::exists(store / "1.21.4.zip"));
    EXPECT_FALSE(fs::exists(store / "1.21.4.zip.partial"));
}

TEST_F(ConversionCallTest, ADeletedCopyStaysDeletedUntilThePlayerConvertsThePack) {
    folder_pack("Newer", 69);
    // Format 69 needs only a rewrite for 1.21.11, so this test works without the jar.
    ASSERT_EQ(call("ensure_resource_pack_conversions", {{"mcVersion", "1.21.11"}}).code, 0);
    const fs::path store = store_of("Newer");
    ASSERT_TRUE(fs::exists(store / "1.21.11.zip"));

    const auto deleted = call("delete_resource_pack_copy", {{"packName", "Newer"}, {"mcVersion", "1.21.11"}});
    ASSERT_EQ(deleted.code, 0) << deleted.answer;
    EXPECT_EQ(TempDir::read(store / "1.21.11.deleted"), "deleted by user");
    // The marker is all that is left: the copy and its sidecar are both gone.
    EXPECT_EQ(names_in(store), std::vector<std::string>{"1.21.11.deleted"});
    EXPECT_TRUE((*entry_named(deleted.listing(), "Newer"))["copies"].empty());

    const auto again = call("ensure_resource_pack_conversions", {{"mcVersion", "1.21.11"}});
    ASSERT_EQ(again.code, 0) << again.answer;
    // No event at all means that the marker kept the pack out of the plan; it was not tried and
    // then skipped.
    EXPECT_TRUE(again.events.empty());
    EXPECT_FALSE(fs::exists(store / "1.21.11.zip"));

    // Asking for this one pack by name overrides the marker, and the marker is removed, so later
    // runs treat the pack as usual again.
    const auto converted = call("convert_resource_pack", {{"packName", "Newer"}, {"mcVersion", "1.21.11"}});
    ASSERT_EQ(converted.code, 0) << converted.answer;
    EXPECT_TRUE(fs::exists(store / "1.21.11.zip"));
    EXPECT_FALSE(fs::exists(store / "1.21.11.deleted"));
}

TEST_F(ConversionCallTest, ConvertAndDeleteRefuseBadArgumentsBeforeTouchingAnything) {
    folder_pack("Pack", 15);
    // Two bad versions and two bad names, split over both commands: text after the version, a path
    // inside the version, a step to the parent folder, and a name with a leading dot.
    const struct {
        std::string command;
        std::string pack;
        std::string version;
        std::string error;
    } cases[] = {
        {"convert_resource_pack", "Pack", "1.20.1 forge", "Invalid Minecraft version."},
        {"convert_resource_pack", "../Pack", "1.21.4", "Invalid resource pack name."},
        {"delete_resource_pack_copy", "Pack", "../../x", "Invalid Minecraft version."},
        {"delete_resource_pack_copy", ".hidden", "1.21.4", "Invalid resource pack name."},
    };
    for (const auto& c : cases) {
        const auto result = call(c.command, {{"packName", c.pack}, {"mcVersion", c.version}});
        EXPECT_EQ(result.code, 1) << c.command;
        // On failure the first output line is the error text itself, not JSON.
        EXPECT_EQ(result.answer, c.error) << c.command << " " << c.pack << " " << c.version;
    }
    // Pack exists and would need converting, so a missing store folder shows that the arguments
    // were checked before any work began.
    EXPECT_FALSE(fs::exists(game() / ".ruvo" / "resource-pack-conversions"));
}

TEST_F(ConversionCallTest, AnInvalidVersionPlansNothingAndNamesNoFile) {
    folder_pack("Pack", 6);
    // "1.20.1 forge" reads as 1.20.1 for the format, but is no name for a store file.
    const auto result = call("ensure_resource_pack_conversions", {{"mcVersion", "1.20.1 forge"}});
    // Unlike the commands for a single pack, this one does not refuse the version; it answers with
    // a listing and converts nothing.
    ASSERT_EQ(result.code, 0) << result.answer;
    EXPECT_TRUE(result.events.empty());
    // The iterator below throws on a folder that does not exist, and no folder at all already
    // meets the rule.
    if (!fs::exists(game() / ".ruvo")) return;
    for (const auto& file : fs::recursive_directory_iterator(game() / ".ruvo")) {
        EXPECT_EQ(file.path().filename().string().find("forge"), std::string::npos) << file.path();
    }
}

TEST_F(ConversionCallTest, APackFolderLinkedIntoTheSandboxIsNeverEmptied) {
    install_fake_jar();
    // The player's packs live in the sandbox, reached through a link named resourcepacks.
    const fs::path real_packs = sandbox() / "packs";
    // The sandbox has to exist before the rename, which does not create parent folders. The rename
    // in turn frees the name that the link takes.
    fs::create_directories(sandbox());
    fs::rename(packs(), real_packs);
    fs::create_directory_symlink(real_packs, packs());
    // Written through the link, so the files end up inside the sandbox.
    folder_pack("Old", 15);
    const auto result = call("ensure_resource_pack_conversions", {{"mcVersion", "1.21.4"}});
    ASSERT_EQ(result.code, 0) << result.answer;
    // The overlap shows only once the link is resolved, since the two paths as written lie in
    // different folders.
    EXPECT_EQ(result.events.back(), progress("Old", "Conversion sandbox overlaps the resource pack folder."));
    // The sandbox is emptied in a normal run, which here would delete the player's own packs, so
    // the original must still be there.
    EXPECT_TRUE(fs::exists(real_packs / "Old" / "pack.mcmeta"));
}

}  // namespace ruvo::resource_packs::conversion_test
