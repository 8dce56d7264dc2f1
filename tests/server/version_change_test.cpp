// A whole version change over a real server folder, with the steps that reach outside it (the
// installers, Java, the extension providers) replaced by fakes that write what the real ones
// leave behind. The live server is either the server before or the server after, never a mix.

#include <mutex>
#include <regex>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "backup_fixture.hpp"
#include "core/random.hpp"
#include "server/extensions/extension_records.hpp"
#include "server/files/server_json.hpp"
#include "server/process/console_log.hpp"
#include "server/software/version_change.hpp"
#include "server/state/operation_guard.hpp"
#include "server/worlds/world_record.hpp"
#include "support/recording_app_handle.hpp"
#include "support/result_text.hpp"
#include "support/runtime_task.hpp"
#include "worlds_server_fixture.hpp"

namespace ruvo::test {
namespace {

namespace fs = std::filesystem;
using server::Extension;
using server::software::VersionChangeSteps;

// Lets a plain function serve as an asynchronous step. The result is taken by value, so it lives
// in the coroutine frame until it is awaited. The work of a fake is done before this is called,
// not when the change awaits it.
boost::asio::awaitable<Result<void>> ready(Result<void> result) { co_return result; }
boost::asio::awaitable<Result<std::string>> ready_text(Result<std::string> result) { co_return result; }

std::string sha256_of(std::string_view bytes) { return backup_sha256(bytes); }

// Whatever the fakes were asked, for the tests to look at afterwards.
struct StepLog {
    // The fakes hold this while they write. The tests read without it, after change() has returned
    // and no step is running.
    std::mutex mutex;
    int verified = 0;
    int official = 0;
    std::vector<std::string> extensions;  // "kind project"
    // Stays empty when the software step was not reached, which tells a skipped step from one with
    // default values.
    std::optional<server::software::StagedSoftwareInstall> software;
    // Holding the pointers keeps each reported state alive, so its address cannot be used again
    // and the comparison with the live state stays meaningful.
    std::vector<std::shared_ptr<server::SharedServerData>> reported_into;
};

// The live server and the fakes of one change.
struct ChangeBench {
    // Sets up a vanilla 1.21.4 server with one world and one managed plugin, complete enough for a
    // change to 26.2 to succeed as it stands. Each test then spoils or adds the one thing it is
    // about. The live folder lies inside temp, so temp has to be declared first.
    ChangeBench() : live(temp, "1.21.4", "vanilla") {
        set_live_config("vanilla");
        live.properties({{"level-name", "Castle"}, {"motd", "Kept"}});
        live.world("Castle", "Castle level");
        // The height differs from the default of -64 and 384, so a copy that lost it would be
        // noticed.
        live.record("Castle", {.id = "Castle", .name = "Castle", .seed = "7", .world_type = "minecraft:normal",
                               .min_y = -128, .height = 512, .engine = "vanilla", .minecraft_version = "1.21.4"});
        // Matches the height in the world record above.
        temp.write("servers/local/Castle/datapacks/ruvo-world-height/data/minecraft/dimension_type/overworld.json",
                   R"({"min_y":-128,"height":512,"logical_height":512})");
        // Saved under the older rule name; the change to 26.2 has to rename it.
        temp.write("servers/local/Castle/ruvo-rules.json", R"({"keepInventory":"true"})");
        write_live("plugins/Essentials.jar", "essentials jar");
        write_live("plugins/Essentials/config.yml", "homes: true");
        // The record's hash is that of the jar written above. If the two texts differed, the
        // change would refuse the plugin as edited.
        records = {plugin("essx", "EssentialsX", "plugins/Essentials.jar", "essentials jar")};
        save_records();
    }

    // Used again by tests that want another engine. It rewrites the configuration file and leaves
    // the rest of the folder alone.
    void set_live_config(std::string_view engine) const {
        server::ServerConfig config{.id = "s-live",
                                    .name = "Friends",
                                    .version = "1.21.4",
                                    .memory_mb = 2048,
                                    .java_major = 21,
                                    .jar_sha1 = std::string(40, 'a'),
                                    .port = 25565,
                                    .engine = std::string(engine)};
        ASSERT_TRUE(server::write_server_config(live.dir(), config));
    }

    // Takes a path relative to the server folder.
    void write_live(std::string_view relative, std::string_view content) const {
        temp.write(fmt::format("servers/local/{}", relative), content);
    }

    // The hash comes from the content passed in, not from the file, so a test can make a record
    // that disagrees with the disk.
    Extension plugin(std::string project, std::string title, std::string path, std::string_view content) const {
        return {.project_id = std::move(project), .title = std::move(title), .kind = "plugin", .engine = "vanilla",
                .path = std::move(path), .hash = sha256_of(content), .enabled = true};
    }

    // The change reads the records from disk, so edits to the vector have no effect until this is
    // called.
    void save_records() const { ASSERT_TRUE(server::write_extensions_json(live / "ruvo-extensions.json", records)); }

    // The staged server as the official installer leaves it, for the version asked.
    Result<void> fake_official(const server::ServerInstall& install, server::LocalServerState& reporting) {
        {
            std::lock_guard lock(log.mutex);
            ++log.official;
            log.reported_into.push_back(reporting.data);
        }
        // Written to the state it was given, before any failure is returned, so a failed
        // installation also leaves a line behind.
        server::log_server_line(reporting, "Downloading the official server…");
        if (!official_error.empty()) return fail(official_error);
        // Works on the staged folder named in the request; the live folder is not touched.
        LocalServerFolder staged(temp, install.server_dir);
        staged.configure(install.version, "vanilla");
        // The version data is written into the jar for the change to read when it adapts the
        // world's datapack.
        staged.server_jar({.version = {{"id", install.version},
                                       {"world_version", 4600},
                                       {"pack_version", {{"data_major", 90}, {"data_minor", 0}}}}});
        // temp.write takes paths below temp, so the absolute staging path is made relative first.
        temp.write(fs::relative(install.server_dir / "eula.txt", temp.path()).string(), "eula=true\n");
        return {};
    }

    Result<void> fake_extension(const fs::path& dir, const std::string& kind, const std::string& project) {
        {
            std::lock_guard lock(log.mutex);
            // Recorded even when the step then fails, so the log shows what was asked for and not
            // what succeeded.
            log.extensions.push_back(kind + " " + project);
        }
        if (!extension_error.empty()) return fail(extension_error);
        // A datapack request succeeds without leaving a file or a record, and the tests on
        // datapacks count on that.
        if (kind != "plugin") return {};
        temp.write(fs::relative(dir / "plugins/EssentialsX-2.jar", temp.path()).string(), "new essentials");
        // Loads the staged records and appends to them, because writing a new list would drop the
        // ones already placed there.
        auto staged = server::load_extension_records(dir);
        if (!staged) return fail(staged.error());
        staged->push_back(plugin(project, "EssentialsX", "plugins/EssentialsX-2.jar", "new essentials"));
        return server::write_extensions_json(dir / "ruvo-extensions.json", *staged);
    }

    // The lambdas keep a pointer to this bench, so it must outlive the change. change() waits for
    // the result, which ensures that.
    std::shared_ptr<const VersionChangeSteps> steps() {
        VersionChangeSteps fakes{
            .verify_before_start =
                [this](const server::ServerConfig&, const fs::path&) {
                    std::lock_guard lock(log.mutex);
                    ++log.verified;
                    return Result<void>{};
                },
            .install_official = [this](const server::ServerInstall& install,
                                       server::LocalServerState& reporting) { return fake_official(install, reporting); },
            .detect_java = [](std::uint32_t) { return ready_text(std::string("/opt/java/bin/java")); },
            .install_software =
                [this](server::software::StagedSoftwareInstall request) {
                    {
                        std::lock_guard lock(log.mutex);
                        // A copy, since the request is still needed below.
                        log.software = request;
                    }
                    temp.write(fs::relative(request.server_dir / ("runtime-" + std::string(64, 'e')) / "server.jar",
                                            temp.path())
                                   .string(),
                               "paper");
                    // Relies on the official step having written a configuration here before. That
                    // one says vanilla, and this step puts the requested engine in its place.
                    auto config = server::load_server_config(request.server_dir);
                    config->engine = request.engine;
                    return ready(server::write_server_config(request.server_dir, *config));
                },
            .install_extension =
                [this](fs::path dir, std::string kind, std::string project, server::LocalServerState) {
                    return ready(fake_extension(dir, kind, project));
                },
            .resolve_extensions = [](fs::path) { return ready({}); },
        };
        return std::make_shared<const VersionChangeSteps>(std::move(fakes));
    }

    // Runs the change to its end and returns its result. Without a world_id the active world is
    // copied, an empty one asks for a new world, and a name picks the world of that name.
    Result<void> change(std::string version, std::optional<std::string> world_id = std::nullopt,
                        std::optional<std::string> spigot_jar = std::nullopt) {
        server::software::VersionChangeRequest request{.server_dir = live.dir(),
                                                       .version = std::move(version),
                                                       .world_id = std::move(world_id),
                                                       .spigot_jar = std::move(spigot_jar)};
        return run_on_runtime(server::software::change_server_version(state, std::move(request), steps()));
    }

    std::vector<std::string> console() {
        // The log is copied while the temporary lock exists, which ends with this statement, so
        // the lines can be read without holding it.
        const auto lines = state.data->lock()->console_log;
        return {lines.begin(), lines.end()};
    }

    bool anything_staged() const {
        for (const auto& name : names_in(live.dir()))
            if (name.starts_with(".ruvo-stage-")) return true;
        return false;
    }

    // Gives the first match, or an empty string when no change was committed.
    std::string backup_folder() const {
        for (const auto& name : names_in(live.dir()))
            if (name.starts_with("version-backup-")) return name;
        return {};
    }

    // Unwraps the result and the optional inside it, so the world must have a record.
    server::WorldRecord record_of(const std::string& world) const { return **server::read_world_record(live / world); }

    TempDir temp;
    LocalServerFolder live;
    // Starts without a configuration, so one found here after a change was loaded by that change.
    server::LocalServerState state;
    std::vector<Extension> records;
    StepLog log;
    std::string official_error;
    std::string extension_error;
};

// Each test gets a bench of its own by inheritance and can call change() directly.
class VersionChange : public ::testing::Test, public ChangeBench {};

TEST_F(VersionChange, ANewVersionRunsACopyOfTheWorldAndKeepsThePreviousFiles) {
    // Digested before the change, to show that the world was copied and not converted in place.
    const auto old_world = backup_tree_digest(live / "Castle");
    ASSERT_TRUE(change("26.2")) << console().back();

    const std::string backup = backup_folder();
    EXPECT_TRUE(std::regex_match(backup, std::regex("version-backup-1\\.21\\.4-[0-9a-f]{16}")));
    // The exact list: worlds are missing from it because they stay where they are, and no runtime
    // folder appears because vanilla has none.
    EXPECT_EQ(names_in(live / backup), (std::vector<std::string>{"plugins", "ruvo-extensions.json", "ruvo-server.json",
                                                                 "server.jar", "server.properties"}));
    const auto properties = live.properties();
    const std::string world = properties.at("level-name");
    // Only level-name is replaced; other settings come over from the old file.
    EXPECT_EQ(properties.at("motd"), "Kept");
    const auto copy = record_of(world);
    EXPECT_EQ(copy.name, "Castle (26.2)");
    EXPECT_EQ((std::pair{copy.min_y, copy.height}), (std::pair{-128, 512}));
    EXPECT_EQ(TempDir::read(live / world / "ruvo-rules.json"),
              "{\n  \"minecraft:keep_inventory\": \"true\"\n}");
    EXPECT_EQ(backup_tree_digest(live / "Castle"), old_world);

    const auto config = server::load_server_config(live.dir());
    EXPECT_EQ(config->version, "26.2");
    // The installer's configuration describes a new server, so the id has to be carried over from
    // the live one.
    EXPECT_EQ(config->id, "s-live");
    EXPECT_EQ(state.data->lock()->config->version, "26.2") << "the live state was refreshed";
    // The plugin's own data came along; its JAR is the one installed for the new version.
    EXPECT_EQ(TempDir::read(live / "plugins/Essentials/config.yml"), "homes: true");
    EXPECT_TRUE(fs::exists(live / "plugins/EssentialsX-2.jar"));
    EXPECT_FALSE(fs::exists(live / "plugins/Essentials.jar"));
    // The original world is listed too, with the version it was last used with.
    EXPECT_EQ(server::read_server_json_bounded(live / "ruvo-world-versions.json").value(),
              (server::StringMap{{"Castle", "1.21.4"}, {world, "26.2"}}));
    EXPECT_EQ(log.extensions, std::vector<std::string>{"plugin essx"});
    EXPECT_NE(log.reported_into.at(0), state.data) << "the installer reports into a private state";
    // The exact list also shows what is absent: the installer's download line went to its private
    // state and is not copied when the change succeeds.
    EXPECT_EQ(console(),
              (std::vector<std::string>{
                  "Preparing Minecraft 26.2. The current server stays intact until all checks pass…",
                  "Finding EssentialsX for Minecraft 26.2…",
                  fmt::format("Minecraft 26.2 is ready. The original world is retained; previous server files are in {}.",
                              backup)}));
    EXPECT_FALSE(anything_staged());
    EXPECT_FALSE(state.data->lock()->busy);
}

// Paper keeps remapped copies of the plugins in plugins/.paper-remapped; like a plugin's own
// settings folder it is data that goes along, whatever its name.
TEST_F(VersionChange, FoldersInPluginsAreNotJudgedByTheirNames) {
    // A jar below a subfolder has no record, and the names start with a dot. Neither may get the
    // change refused as unmanaged content.
    write_live("plugins/.paper-remapped/Essentials.jar", "remapped essentials");
    write_live("plugins/.paper-remapped/index/.cache", "index");
    const auto changed = change("26.2");
    ASSERT_TRUE(changed) << changed.error();
    EXPECT_EQ(TempDir::read(live / "plugins/.paper-remapped/Essentials.jar"), "remapped essentials");
    EXPECT_EQ(TempDir::read(live / "plugins/.paper-remapped/index/.cache"), "index");
    EXPECT_EQ(TempDir::read(live / "plugins/Essentials/config.yml"), "homes: true");
}

TEST_F(VersionChange, ServerSoftwareIsInstalledOnTheStagedServer) {
    set_live_config("paper");
    records.clear();
    save_records();
    // With its record gone the jar would count as an unmanaged file and stop the change, so it
    // goes too.
    fs::remove(live / "plugins/Essentials.jar");
    // The path is passed through as given. The fake does not open it, so no such file has to
    // exist.
    const auto changed = change("26.2", std::nullopt, "/home/me/spigot.jar");
    ASSERT_TRUE(changed) << changed.error();
    ASSERT_TRUE(log.software);
    EXPECT_EQ(log.software->engine, "paper");
    EXPECT_EQ(log.software->java, "/opt/java/bin/java");
    EXPECT_EQ(log.software->spigot_jar, "/home/me/spigot.jar");
    EXPECT_FALSE(log.software->allow_beta);
    // Like the official installer, the software step reports into a private state.
    EXPECT_NE(log.software->state.data, state.data);
    // The runtime folder was written in the staging folder and has to be moved with the rest.
    EXPECT_TRUE(fs::exists(live / ("runtime-" + std::string(64, 'e')) / "server.jar"));
    EXPECT_EQ(server::load_server_config(live.dir())->engine, "paper");
}

TEST_F(VersionChange, TheSameVersionAndWorldChangesNothingButStillRecovers) {
    // An earlier change that stopped with one move done.
    write_live("version-backup-1.21.4-0000000000000000/eula.txt", "moved away");
    // One move from eula.txt into the backup folder. Undoing it takes the file back to the server
    // folder.
    write_live("ruvo-version-transaction.json",
               R"([{"from":"eula.txt","to":"version-backup-1.21.4-0000000000000000/eula.txt"}])");
    // Recovery runs even though the request itself asks for nothing new.
    ASSERT_TRUE(change("1.21.4"));
    EXPECT_EQ(TempDir::read(live / "eula.txt"), "moved away");
    EXPECT_FALSE(fs::exists(live / "ruvo-version-transaction.json"));

    // Taken after the recovery, so the second call is measured alone.
    const auto before = backup_tree_digest(live.dir());
    // Naming the world that is already active counts as no change, the same as naming none.
    ASSERT_TRUE(change("1.21.4", "Castle"));
    EXPECT_EQ(backup_tree_digest(live.dir()), before);
    EXPECT_EQ(console(), std::vector<std::string>{});
    // The call returned before the live server's files were checked.
    EXPECT_EQ(log.verified, 0);
}

TEST_F(VersionChange, AnEmptyWorldIdMakesANewWorld) {
    ASSERT_TRUE(change("26.2", ""));
    const auto created = record_of(live.properties().at("level-name"));
    EXPECT_EQ(created.name, "New world");
    // The defaults, and not the -128 and 512 of the world that was active before.
    EXPECT_EQ((std::pair{created.min_y, created.height}), (std::pair{-64, 384}));
}

TEST_F(VersionChange, RefusalsLeaveTheLiveServerAsItWas) {
    const auto datapack = [](std::string world, std::string path, std::string_view content) {
        // The world and the path are separate arguments, so a record can be made whose path lies
        // in another world.
        return Extension{.project_id = "dp", .title = "Trees", .kind = "datapack", .engine = "vanilla",
                         .world = std::move(world), .path = std::move(path), .hash = sha256_of(content)};
    };
    // Each row spoils one thing in a fresh bench. The version text is judged first, so the two
    // rows with a bad version are refused before the live server is verified; the others get past
    // that check.
    const struct {
        std::string name;
        std::function<void(ChangeBench&)> arrange;
        std::string version;
        std::string text;
        bool verified;  // whether the live server's check ran before the refusal
    } cases[] = {
        {"a space in the version", [](ChangeBench&) {}, "1.21 4", "Invalid Minecraft version.", false},
        {"a version of 33 characters", [](ChangeBench&) {}, std::string(33, '1'), "Invalid Minecraft version.", false},
        {"custom content",
         [](ChangeBench& t) {
             // The first record is the plugin the bench sets up.
             t.records[0].local = true;
             t.save_records();
         },
         "26.2", std::string(server::software::custom_content_text), true},
        {"an unmanaged file in mods", [](ChangeBench& t) { t.write_live("mods/notes.txt", "mine"); }, "26.2",
         std::string(server::software::unmanaged_files_text), true},
        {"a changed managed file, disabled",
         [](ChangeBench& t) {
             // Being disabled does not exempt a managed file: its hash is still compared.
             t.records[0].enabled = false;
             t.save_records();
             t.write_live("plugins/Essentials.jar", "edited");
         },
         "26.2", "EssentialsX was changed. Export it before changing versions.", true},
        {"an unmanaged datapack", [](ChangeBench& t) { t.write_live("Castle/datapacks/mine/pack.mcmeta", "{}"); },
         "26.2", std::string(server::software::unmanaged_datapacks_text), true},
        {"a datapack record outside its world",
         [&](ChangeBench& t) {
             t.write_live("Castle/datapacks/trees.zip", "trees");
             // The record says Castle but points into Elsewhere. The file there exists and matches
             // its hash, so neither its absence nor an edit explains the refusal.
             t.records.push_back(datapack("Castle", "Elsewhere/datapacks/trees.zip", "trees"));
             t.write_live("Elsewhere/datapacks/trees.zip", "trees");
             t.save_records();
         },
         "26.2", std::string(server::software::invalid_datapack_path_text), true},
        {"a plugin without a release", [](ChangeBench& t) { t.extension_error = "No compatible release."; }, "26.2",
         "EssentialsX has no usable release for Minecraft 26.2: No compatible release. Disable this project first, or "
         "choose another version. The current server was kept.",
         true},
        {"a world that is gone", [](ChangeBench&) {}, "26.2", "The selected source world no longer exists.", true},
    };
    for (const auto& c : cases) {
        // A new bench for each row keeps the arrangements from adding up.
        ChangeBench t;
        c.arrange(t);
        const auto before = backup_tree_digest(t.live.dir());
        // The last row is the only one that asks for a world by name.
        const auto world = c.name == "a world that is gone" ? std::optional<std::string>("Gone") : std::nullopt;
        EXPECT_EQ(error_of(t.change(c.version, world)), c.text) << c.name;
        EXPECT_EQ(backup_tree_digest(t.live.dir()), before) << c.name;
        EXPECT_FALSE(t.anything_staged()) << c.name;
        // Tells a refusal made before the check from one made after it, which the error text alone
        // would not show.
        EXPECT_EQ(t.log.verified, c.verified ? 1 : 0) << c.name;
        // A refusal has to give up its claim, or the server would stay blocked for later
        // operations.
        EXPECT_FALSE(t.state.data->lock()->busy) << c.name;
    }
}

TEST_F(VersionChange, AFailedInstallationLeavesItsLinesInTheLiveConsole) {
    official_error = "Server installer failed. Check the console for details.";
    EXPECT_EQ(error_of(change("26.2")), official_error);
    const auto lines = console();
    // The first line announces the change; the second came from the installer's private state and
    // is copied over because the installation failed. The size is asserted before lines[1] is
    // read.
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[1], "Downloading the official server…");
    EXPECT_FALSE(anything_staged());
}

TEST_F(VersionChange, TheCommandRefusesOnceTheLauncherIsClosing) {
    // Set in the shared state before the command is called, as the refusal depends on this flag.
    state.closing->store(true);
    const auto before = backup_tree_digest(live.dir());
    const std::shared_ptr<core::AppHandle> app = std::make_shared<RecordingAppHandle>(temp / "RUVO");
    // Calls the command itself and not the bench's change(), so no fake steps are passed in.
    EXPECT_EQ(error_of(run_on_runtime(server::software::local_server_version(app, state, "26.2", std::nullopt,
                                                                              std::nullopt))),
              "RUVO is closing.");
    EXPECT_EQ(backup_tree_digest(live.dir()), before);
    EXPECT_EQ(log.official, 0);
}

TEST_F(VersionChange, AClaimedServerIsRefused) {
    // The claim is held in a variable until the test ends; a temporary would give it up before
    // change() runs.
    auto claim = server::ensure_server_stopped(state);
    ASSERT_TRUE(claim);
    EXPECT_EQ(error_of(change("26.2")), server::stop_server_first_text);
}

TEST_F(VersionChange, DatapacksAreInstalledAgainForTheTargetWorldOnly) {
    write_live("Castle/datapacks/trees.zip", "trees");
    // File and record agree, so this datapack passes the check for edits.
    records.push_back({.project_id = "trees", .title = "Trees", .kind = "datapack", .engine = "vanilla",
                       .world = "Castle", .path = "Castle/datapacks/trees.zip", .hash = sha256_of("trees")});
    // Another world's datapack: its file was edited, which is no concern of this change.
    write_live("Island/datapacks/rocks.zip", "edited since");
    // The hash is that of "rocks" while the file says "edited since". For the target world this
    // mismatch would refuse the change.
    const Extension rocks{.project_id = "rocks", .title = "Rocks", .kind = "datapack", .engine = "vanilla",
                          .world = "Island", .path = "Island/datapacks/rocks.zip", .hash = sha256_of("rocks")};
    records.push_back(rocks);
    save_records();

    ASSERT_TRUE(change("26.2"));
    const std::string world = live.properties().at("level-name");
    EXPECT_FALSE(fs::exists(live / world / "datapacks/trees.zip")) << "the old release is not carried into the copy";
    EXPECT_TRUE(fs::exists(live / "Castle/datapacks/trees.zip"));
    // Plugins are looked up before datapacks.
    EXPECT_EQ(log.extensions, (std::vector<std::string>{"plugin essx", "datapack trees"}));
    const auto stored = server::load_extension_records(live.dir()).value();
    ASSERT_GE(stored.size(), 2U);
    // Records are stored by path, and capital letters sort before small ones, so the two worlds
    // come ahead of plugins/. The fake adds no record for the datapack it was asked for.
    EXPECT_EQ(stored[0].path, "Castle/datapacks/trees.zip");
    EXPECT_EQ(stored[1], rocks) << "kept as it was";
}

TEST_F(VersionChange, CustomContentGoesAlongWhenOnlyTheWorldChanges) {
    live.world("Island", "Island level");
    live.record("Island", {.id = "Island", .name = "Island", .world_type = "minecraft:normal", .engine = "vanilla",
                           .minecraft_version = "1.21.4"});
    write_live("plugins/Mine.jar", "my plugin");
    write_live("Island/datapacks/mine.zip", "my datapack");
    // Custom content has no project to look up: the project id is empty and the local flag is set.
    // A change of version refuses such records.
    auto mine = plugin("", "Mine", "plugins/Mine.jar", "my plugin");
    mine.local = true;
    records.push_back(mine);
    records.push_back({.local = true, .project_id = "", .title = "My pack", .kind = "datapack", .engine = "vanilla",
                       .world = "Island", .path = "Island/datapacks/mine.zip", .hash = sha256_of("my datapack")});
    save_records();

    // The version stays and the world differs, so a full change runs without the compatibility
    // question that custom content raises.
    ASSERT_TRUE(change("1.21.4", "Island"));
    const std::string world = live.properties().at("level-name");
    EXPECT_EQ(record_of(world).name, "Island (1.21.4)");
    EXPECT_EQ(TempDir::read(live / "plugins/Mine.jar"), "my plugin");
    // A local datapack is copied with its world, unlike a managed one, which is left out of the
    // copy and installed again.
    EXPECT_EQ(TempDir::read(live / world / "datapacks/mine.zip"), "my datapack");
    EXPECT_EQ(log.extensions, std::vector<std::string>{"plugin essx"}) << "custom content is not looked up";
    std::vector<std::string> paths;
    const auto stored = server::load_extension_records(live.dir());
    for (const auto& record : stored.value()) paths.push_back(record.path);
    // The local datapack is listed twice, once for the original world and once for the copy. The
    // old Essentials record has given way to the newly installed file.
    EXPECT_EQ(paths, (std::vector<std::string>{"Island/datapacks/mine.zip", "plugins/EssentialsX-2.jar",
                                               "plugins/Mine.jar", world + "/datapacks/mine.zip"}));
}

}  // namespace
}  // namespace ruvo::test
