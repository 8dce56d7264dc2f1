// The loader instance folder: its mods folder linked to the launch's mods folder, or a managed
// copy where no link can be made; a player's own folder moved aside; the shared game folders.

#include "launch/mods_link.hpp"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::launch {
namespace mods_link_test {

namespace fs = std::filesystem;
using loaders::ModLoader;

// symlink_status looks at the entry itself, so a link whose target is gone still counts as a link,
// and a path where nothing stands gives false.
bool is_link(const fs::path& path) { return fs::is_symlink(fs::symlink_status(path)); }

class ModsLink : public test::TempDirTest {
protected:
    // Members are initialised in the order they are declared, so game must stay above instance,
    // which is built from it.
    fs::path game = temp / "game";
    fs::path source = temp / "game/cloud-mods/pack";
    fs::path instance = game / "ruvo/instances/forge";

    // Reads game at the time of the call, so a derived fixture that reassigns it redirects the
    // update as well. The loader is fixed to forge because instance names the forge folder.
    Result<fs::path> update(const fs::path& mods_source) {
        return update_managed_mods_link(game, ModLoader::forge, mods_source);
    }
};

TEST_F(ModsLink, AFirstLaunchLinksTheModsFolderAndCopiesNothing) {
    temp.write("game/cloud-mods/pack/a.jar", "a");
    const auto prepared = update(source);
    ASSERT_TRUE(prepared) << prepared.error();
    EXPECT_EQ(*prepared, instance);
    ASSERT_TRUE(is_link(instance / "mods"));
    // read_symlink returns the text stored in the link, so the link must hold the source path
    // exactly as it was given.
    EXPECT_EQ(fs::read_symlink(instance / "mods"), source);
    // The marker belongs to managed copies. Written through the link it would land in the
    // modpack's own folder, so the source has to stay free of it.
    EXPECT_FALSE(fs::exists(source / managed_mods_marker));
    EXPECT_EQ(test::names_in(instance / "mods"), std::vector<std::string>{"a.jar"});
}

TEST_F(ModsLink, TheModsSourceIsCreatedWhenMissing) {
    ASSERT_TRUE(update(source));
    EXPECT_TRUE(fs::is_directory(source));
    // is_directory follows the link, so this holds only if the target was created as well as the
    // link.
    EXPECT_TRUE(fs::is_directory(instance / "mods"));
}

TEST_F(ModsLink, TheLinkFollowsTheModsSourceOfEachLaunch) {
    const fs::path other = temp / "game/cloud-mods/other";
    temp.write("game/cloud-mods/pack/a.jar", "a");
    temp.write("game/cloud-mods/other/b.jar", "b");
    ASSERT_TRUE(update(source));
    ASSERT_TRUE(update(other));
    // The second update has to replace the link of the first one, since an existing link may point
    // at another pack.
    EXPECT_EQ(fs::read_symlink(instance / "mods"), other);
    EXPECT_EQ(test::names_in(source), std::vector<std::string>{"a.jar"});  // the old target is untouched
}

TEST_F(ModsLink, ARelativeModsSourceIsLinkedAsTheFolderItNames) {
    temp.write("game/cloud-mods/pack/a.jar", "a");
    // The working directory is shared by the whole process. It is put back before the first
    // assertion, because a failing ASSERT returns at once and would leave later tests running
    // inside the game folder.
    const fs::path before = fs::current_path();
    fs::current_path(game);
    const auto prepared = update("cloud-mods/pack");
    fs::current_path(before);
    ASSERT_TRUE(prepared) << prepared.error();
    EXPECT_TRUE(is_link(instance / "mods"));
    // A relative link target is resolved from the folder that holds the link. Stored as given,
    // cloud-mods/pack would lead to a path below the instance, so being equivalent to source shows
    // that the working directory was taken into account.
    EXPECT_TRUE(fs::equivalent(instance / "mods", source));
}

TEST_F(ModsLink, APlayersOwnModsFolderIsMovedAsideWhole) {
    temp.write("game/ruvo/instances/forge/mods/own.jar", "mine");
    temp.write("game/ruvo/instances/forge/mods/config/own.toml", "x=1");
    // The backup folder's name carries a time in whole seconds. The two clock readings around the
    // update bound it, and both are cut to seconds below, so an update within a single second
    // still passes.
    const auto before = std::chrono::system_clock::now();
    ASSERT_TRUE(update(source));
    const auto after = std::chrono::system_clock::now();
    EXPECT_TRUE(is_link(instance / "mods"));

    std::vector<fs::path> backups;
    for (const auto& entry : fs::directory_iterator(instance)) {
        if (entry.path().filename().string().starts_with("mods-backup-")) backups.push_back(entry.path());
    }
    ASSERT_EQ(backups.size(), 1u);
    // The prefix "mods-backup-" is 12 characters long, so what follows from index 12 is the number
    // of seconds since the epoch.
    const auto seconds = std::stoll(backups[0].filename().string().substr(12));
    const auto since = [](auto t) { return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count(); };
    EXPECT_GE(seconds, since(before));
    EXPECT_LE(seconds, since(after));
    EXPECT_EQ(test::TempDir::read(backups[0] / "own.jar"), "mine");
    EXPECT_EQ(test::TempDir::read(backups[0] / "config/own.toml"), "x=1");
}

TEST_F(ModsLink, TheLegacyLauncherFolderIsCarriedOverFirst) {
    temp.write("game/vosmarel/instances/forge/options.txt", "old");
    // The file lies under forge but the neoforge folder is asked for, so the old tree has to be
    // carried over as a whole and not just for the loader named in the call.
    EXPECT_EQ(loader_instance_dir(game, ModLoader::neoforge), game / "ruvo/instances/neoforge");
    EXPECT_EQ(test::TempDir::read(instance / "options.txt"), "old");
    EXPECT_FALSE(fs::exists(game / "vosmarel"));
    EXPECT_FALSE(fs::exists(game / "ruvo/instances/neoforge"));  // named, not created
}

TEST_F(ModsLink, AGameDirectoryThatCannotBeCreatedIsTheError) {
    // A regular file takes the name of the game folder, so no directory can be made at or below
    // it. The mods source passed next lies outside that path and is not what fails.
    temp.write("game", "a file where the folder should be");
    const auto prepared = update(temp / "pack");
    ASSERT_FALSE(prepared);
    EXPECT_NE(prepared.error().find("os error"), std::string::npos) << prepared.error();
}

TEST_F(ModsLink, AManagedCopyStaysACopyEvenWhereALinkCouldBeMade) {
    temp.write("game/cloud-mods/pack/a.jar", "a");
    // The copy is made directly, because update would create a link in this game directory.
    ASSERT_TRUE(copy_managed_mods(temp / "game/cloud-mods/pack", instance / "mods"));
    temp.write("game/cloud-mods/pack/b.jar", "b");
    ASSERT_TRUE(update(source));

    EXPECT_FALSE(is_link(instance / "mods"));
    // b.jar was added to the source after the copy was made, so its presence shows that update
    // refreshed the copy instead of leaving it as it was.
    EXPECT_EQ(test::names_in(instance / "mods"), (std::vector<std::string>{".ruvo-managed", "a.jar", "b.jar"}));
    for (const auto& entry : fs::directory_iterator(instance)) {
        // The marker is what sets a managed copy apart from a player's own folder; without that
        // distinction the copy would be moved aside here.
        EXPECT_FALSE(entry.path().filename().string().starts_with("mods-backup-")) << entry.path();
    }
}

// The shared folders and the files taken over from the game directory.
TEST_F(ModsLink, SharedFoldersAreLinkedOnceAndWhatStandsThereStays) {
    temp.write("game/ruvo/instances/forge/saves/Own World/level.dat", "own");
    fs::create_directories(instance);
    // A link whose target does not exist looks absent to a check that follows links. It has to be
    // kept all the same, so the test for something standing there must look at the entry itself.
    fs::create_directory_symlink(temp / "gone", instance / "resourcepacks");
    ASSERT_TRUE(update(source));

    EXPECT_FALSE(is_link(instance / "saves"));
    EXPECT_EQ(test::TempDir::read(instance / "saves/Own World/level.dat"), "own");
    EXPECT_EQ(fs::read_symlink(instance / "resourcepacks"), temp / "gone");
    for (const char* name : {"shaderpacks", "screenshots"}) {
        EXPECT_EQ(fs::read_symlink(instance / name), game / name) << name;
        // The target in the game directory is created along with the link, so a fresh link does
        // not dangle.
        EXPECT_TRUE(fs::is_directory(game / name)) << name;
    }
    // The instance has a saves folder of its own, so nothing is linked for it and no counterpart
    // is created in the game directory.
    EXPECT_FALSE(fs::exists(game / "saves"));
}

TEST_F(ModsLink, OptionsAndServersAreTakenOverOnceAndNeverReplaced) {
    temp.write("game/options.txt", "game options");
    temp.write("game/servers.dat", "game servers");
    // options.txt exists on both sides and servers.dat only in the game directory, so one launch
    // covers both the kept file and the copied one.
    temp.write("game/ruvo/instances/forge/options.txt", "instance options");
    ASSERT_TRUE(update(source));
    EXPECT_EQ(test::TempDir::read(instance / "options.txt"), "instance options");
    EXPECT_EQ(test::TempDir::read(instance / "servers.dat"), "game servers");

    // By the second launch the instance has its own servers.dat, so a later change in the game
    // directory no longer reaches it.
    temp.write("game/servers.dat", "changed later");
    ASSERT_TRUE(update(source));
    EXPECT_EQ(test::TempDir::read(instance / "servers.dat"), "game servers");
}

// The managed copy, reached through a game directory the link refuses.
class ManagedModsCopy : public ModsLink {
protected:
    // The base fixture has already built its paths from the plain game folder. All three are
    // assigned again, since changing game alone would leave source and instance pointing into the
    // old one. The percent sign makes the link fail by name, which forces the copy on a system
    // that could link.
    ManagedModsCopy() {
        game = temp / "100% game";
        source = game / "cloud-mods/pack";
        instance = game / "ruvo/instances/forge";
    }
    // temp.write takes a path relative to the temporary folder, while source is a full path, so
    // the prefix is stripped: a.jar becomes "100% game/cloud-mods/pack/a.jar".
    void put(std::string_view name, std::string_view content) const {
        temp.write((source / name).lexically_relative(temp.path()).string(), content);
    }
    std::string copied(std::string_view name) const { return test::TempDir::read(instance / "mods" / name); }
};

TEST_F(ManagedModsCopy, APercentSignInThePathGivesAMarkedCopy) {
    put("a.jar", "aaaa");
    put("B.JAR", "bb");
    put("readme.txt", "not a jar");
    const auto prepared = update(source);
    ASSERT_TRUE(prepared) << prepared.error();

    const fs::path mods = instance / "mods";
    ASSERT_FALSE(is_link(mods));
    EXPECT_EQ(test::TempDir::read(mods / managed_mods_marker), "RUVO copies the active modpack here.");
    // The jar extension matches in either case and readme.txt is left out. The names come in byte
    // order, so B.JAR stands before a.jar.
    EXPECT_EQ(test::names_in(mods), (std::vector<std::string>{".ruvo-managed", "B.JAR", "a.jar"}));
    EXPECT_EQ(copied("a.jar"), "aaaa");
    // The shared folders take no link either, and so stay missing.
    EXPECT_FALSE(fs::exists(instance / "saves"));
}

TEST_F(ManagedModsCopy, ALaterLaunchBringsTheCopyInLineWithTheModpack) {
    put("removed.jar", "gone soon");
    put("grown.jar", "1");
    put("same-size.jar", "old!");
    put("Case.jar", "case");
    ASSERT_TRUE(update(source));
    // Written into the copy and not into the source, so it stands for a file that the modpack
    // knows nothing about.
    temp.write((instance / "mods/config.toml").lexically_relative(temp.path()).string(), "player's");

    fs::remove(source / "removed.jar");
    put("grown.jar", "12345");
    put("same-size.jar", "new!");  // equal size: taken as unchanged
    // Only the case of the name changes. The copy must end up with the new spelling alone, not
    // with both files.
    fs::rename(source / "Case.jar", source / "case.jar");
    put("new.jar", "new");
    ASSERT_TRUE(update(source));

    EXPECT_EQ(test::names_in(instance / "mods"),
              (std::vector<std::string>{".ruvo-managed", "case.jar", "config.toml", "grown.jar", "new.jar",
                                        "same-size.jar"}));
    EXPECT_EQ(copied("grown.jar"), "12345");
    // Both versions are 4 bytes long, so the older content stays, while grown.jar went from 1 to 5
    // bytes and was copied again.
    EXPECT_EQ(copied("same-size.jar"), "old!");
    // Removing jars that left the modpack must not touch this file, though the source has no such
    // name either.
    EXPECT_EQ(copied("config.toml"), "player's");
}

class CopyManagedMods : public test::TempDirTest {};

TEST_F(CopyManagedMods, AnUnlistableSourceFailsAfterTheMarkerIsWritten) {
    const auto copied = copy_managed_mods(temp / "missing", temp / "dest");
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error(), "No such file or directory (os error 2)");
    // The marker comes before the source is listed, so a copy that stops halfway is still
    // recognised as managed by the next launch.
    EXPECT_TRUE(fs::exists(temp / "dest" / managed_mods_marker));
}

TEST_F(CopyManagedMods, AJarThatCannotBeCopiedEndsTheCopy) {
    temp.write("src/a.jar", "a");
    fs::create_directories(temp / "dest/a.jar/inside");  // a folder stands where the jar goes
    const auto copied = copy_managed_mods(temp / "src", temp / "dest");
    ASSERT_FALSE(copied);
    EXPECT_NE(copied.error().find("os error"), std::string::npos) << copied.error();
    // The failed copy must not clear away the folder that blocks it, nor what that folder holds.
    EXPECT_TRUE(fs::is_directory(temp / "dest/a.jar/inside"));
}

// The link itself.
class DirectoryJunction : public test::TempDirTest {};

TEST_F(DirectoryJunction, QuotesAndPercentSignsAreRefusedByName) {
    const std::string prefix = "This folder path can't be linked because it contains \" or %: ";
    struct Case {
        std::string link;
        std::string target;
        std::string named;
    };
    const std::vector<Case> cases = {
        {"with % sign", "plain", "with % sign"},
        {"with \" quote", "plain", "with \" quote"},
        {"link", "target 50%", "target 50%"},
        {"link %", "target \"", "link %"},  // the link is checked first
    };
    // The target plain exists, so where the link's name is at fault the refusal cannot come from a
    // missing target.
    fs::create_directories(temp / "plain");
    for (const auto& c : cases) {
        const auto made = create_directory_junction(temp / c.link, temp / c.target);
        ASSERT_FALSE(made) << c.link;
        EXPECT_EQ(made.error(), prefix + (temp / c.named).string());
        // symlink_status would also find a dangling link, so this rules out one that was created
        // and left behind.
        EXPECT_FALSE(fs::exists(fs::symlink_status(temp / c.link))) << c.link;
    }
}

TEST_F(DirectoryJunction, ALinkThatLeadsNowhereFailsAndIsNotLeftBehind) {
    struct Case {
        const char* what;
        fs::path link;
        fs::path target;
    };
    fs::create_directories(temp / "taken");
    fs::create_directories(temp / "real");
    const std::vector<Case> cases = {
        {"missing target", temp / "link", temp / "missing"},
        {"missing parent of the link", temp / "no/such/link", temp / "real"},
        {"something at the link", temp / "taken", temp / "real"},
    };
    for (const auto& c : cases) {
        const auto made = create_directory_junction(c.link, c.target);
        ASSERT_FALSE(made) << c.what;
        // The message names the link whatever the cause was, so callers cannot tell the three
        // cases apart by its text.
        EXPECT_EQ(made.error(), "mklink /J failed for " + c.link.string()) << c.what;
    }
    // The system lets a symbolic link point at nothing, so for the missing target the function has
    // to notice this itself and leave no link.
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "link")));
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(temp / "taken")));
}

// The Fabric and Quilt mod test.
class FabricModJar : public test::TempDirTest {};

TEST_F(FabricModJar, OnlyAMetadataFileAtTheRootOfARealZipCounts) {
    struct Case {
        const char* name;
        fs::path jar;
        bool fabric;
    };
    // A metadata name below META-INF does not count, nor does a text file that merely contains the
    // name. A missing file gives false, not an error.
    const std::vector<Case> cases = {
        {"fabric", test::info_zip(temp, "fabric.jar", {{"fabric.mod.json", "{}"}, {"a/B.class", "x"}}), true},
        {"quilt", test::info_zip(temp, "quilt.jar", {{"quilt.mod.json", "{}"}}), true},
        {"in a subfolder", test::info_zip(temp, "nested.jar", {{"META-INF/fabric.mod.json", "{}"}}), false},
        {"forge", test::info_zip(temp, "forge.jar", {{"META-INF/mods.toml", "x"}}), false},
        {"not a zip", temp.write("text.jar", "fabric.mod.json"), false},
        {"missing", temp / "missing.jar", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_fabric_mod_jar(c.jar), c.fabric) << c.name;
}

}  // namespace mods_link_test
}  // namespace ruvo::launch
