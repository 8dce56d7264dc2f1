// The version change through the real dispatcher (ruvo-call in a home of the test's own), with
// the official servers from the loopback fake of Mojang's hosts: a server installed and given a
// world by the commands, changed to another release and started; the commit killed after each
// of its steps and recovered by the next poll, start or change; journals laid by hand.

#include <regex>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "backup_fixture.hpp"
#include "core/digest.hpp"
#include "core/http/endpoints.hpp"
#include "ruvo_call_child.hpp"
#include "server/config/server_config.hpp"
#include "server/files/server_json.hpp"
#include "server/files/server_properties_read.hpp"
#include "server/worlds/world_record.hpp"
#include "support/fake_http_server.hpp"
#include "support/fake_mojang_services.hpp"
#include "support/fake_server.hpp"
#include "support/peers/game_peers.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"
#include "worlds_nbt_fixtures.hpp"

namespace ruvo::test {
namespace {

namespace fs = std::filesystem;
using CallJson = nlohmann::ordered_json;
using test::FakeHttpServer;
using test::FakeResponse;

// The stand-in server with the version data and dimension type an official jar carries.
fs::path runnable_server_jar(const TempDir& temp) {
    const auto jar = temp / "runnable-server.jar";
    fs::copy_file(fake_server_jar(), jar, fs::copy_options::overwrite_existing);
    // The data_major of 90 is the number the first test expects to find again as pack_format in
    // the world's height datapack.
    const CallJson version = {{"id", "fake"}, {"world_version", 4600}, {"pack_version", {{"data_major", 90}}}};
    // Python's zipfile in mode 'a' adds the two entries and keeps the existing ones. The contents
    // travel as arguments, so the JSON needs no quoting inside the script.
    run_tool_ok({"python3", "-c",
                 "import sys, zipfile\n"
                 "with zipfile.ZipFile(sys.argv[1], 'a') as z:\n"
                 "    z.writestr('version.json', sys.argv[2])\n"
                 "    z.writestr('data/minecraft/dimension_type/overworld.json', sys.argv[3])\n",
                 jar.string(), version.dump(), R"({"height":384,"min_y":-64,"logical_height":384})"});
    return jar;
}

// The tree as the player sees it: staging folders and empty backup folders do not count, and a
// backup folder's random part is left out.
BackupTreeDigest version_call_tree(const fs::path& server) {
    BackupTreeDigest view;
    static const std::regex backup_name("^(version-backup-[^/]*-)[0-9a-f]{16}/");
    for (auto& [path, digest] : backup_tree_digest(server)) {
        // Tests that care about leftover staging folders look for them separately with names_in,
        // since they are invisible in this view.
        if (path.starts_with(".ruvo-stage-")) continue;
        view[std::regex_replace(path, backup_name, "$1*/")] = digest;
    }
    return view;
}

// Drives ruvo-call as a child process against a home in temp, with Mojang's and Paper's hosts
// replaced by local servers. State passes from one call to the next through the files in that
// home, which is why the tests can kill a child and look at what the next one makes of it. The
// members are public because commit_killed_at, a free function, uses them.
class VersionCalls : public ::testing::Test {
public:
    // Members are built in the order they are declared: the jar needs temp, and the Mojang fake
    // needs the finished jar.
    VersionCalls()
        : jar(runnable_server_jar(temp)),
          mojang({.versions = {"1.20.1", "26.2", "1.16.5"}, .server_jar = jar, .default_port = true}),
          port(free_loopback_port()) {
        // The third release is made by hand from an old record, for the stand-in's Java.
        mojang.edit_version("1.16.5", [](CallJson& record) { record["javaVersion"]["majorVersion"] = 17; });
        // The Paper routes use the jar's bytes and the file server's address, both of which exist
        // by now.
        serve_paper_builds();
        // All three fakes are applied to one record, so the host map and CA file written below
        // serve the whole set.
        core::http::Endpoints record;
        mojang.apply_to(record);
        paper_api.apply_to(record);
        paper_files.apply_to(record);
        // Must be written before the first call: each child finds the fakes through this file,
        // named in RUVO_ENDPOINTS.
        temp.write("endpoints.json", nlohmann::json{{"mojang_meta", record.mojang_meta},
                                                    {"paper_api", paper_api.origin()},
                                                    {"paper_files", paper_files.origin()},
                                                    {"host_map", record.host_map},
                                                    {"extra_ca_file", record.extra_ca_file.string()}}
                                         .dump());
    }

    // A stable Paper build of the stand-in server for each release.
    void serve_paper_builds() {
        // The checksum published below is computed from the very bytes served, so the download
        // passes verification.
        const auto bytes = TempDir::read(jar);
        for (const char* version : {"1.20.1", "1.16.5", "26.2"}) {
            // The three releases share one build number and one file; the version appears only in
            // the route.
            const CallJson build = {
                {"id", 7},
                {"channel", "STABLE"},
                {"downloads",
                 {{"server:default",
                   {{"url", paper_files.url("/paper-7.jar")}, {"checksums", {{"sha256", *core::digest_hex(bytes, "sha256")}}}}}}}};
            paper_api.route("GET", fmt::format("/v3/projects/paper/versions/{}/builds", version),
                            FakeResponse{.body = CallJson::array({build}).dump()});
        }
        paper_files.route("GET", "/paper-7.jar", FakeResponse{.body = bytes});
    }

    // A hosting_port of 0 stands for the fixture's own port, so the tests pass a number only when
    // they want a start on a port other than the installed one.
    tools::call_child::RuvoCallOutcome call(std::vector<std::string> args, std::uint16_t hosting_port = 0) const {
        return tools::call_child::run_ruvo_call(
            temp.path(), std::move(args),
            {{"RUVO_ENDPOINTS", (temp / "endpoints.json").string()},
             {"RUVO_LOCAL_HOSTING_PORT", std::to_string(hosting_port == 0 ? port : hosting_port)}});
    }
    // The option goes before the command. A child that reaches the point ends with code -1; one
    // that never gets there runs to its normal end.
    tools::call_child::RuvoCallOutcome call_killed(const std::string& kill_point, const std::string& command,
                                                   const std::string& args) const {
        return call({"--kill-at", kill_point, command, args});
    }
    // Returns the first line of the output, or all of it when there is no line break, since substr
    // accepts npos as a length. A wrong exit code is recorded but does not stop the test.
    std::string ok(const std::string& command, const CallJson& args = CallJson::object()) const {
        const auto run = call({command, args.dump()});
        EXPECT_EQ(run.code, 0) << command << ": " << run.out << run.err;
        return run.out.substr(0, run.out.find('\n'));
    }
    // Asks for exit code 1 exactly, so a child that was killed does not pass for one that refused.
    // The first line is the error text.
    std::string refused(const std::string& command, const CallJson& args = CallJson::object()) const {
        const auto run = call({command, args.dump()});
        EXPECT_EQ(run.code, 1) << command << ": " << run.out << run.err;
        return run.out.substr(0, run.out.find('\n'));
    }

    // Installed 1.20.1 with "Castle" (-128, 512) selected, its level.dat and saved rules, and a
    // plugin's own data folder.
    void install_with_castle() {
        // Only the opening brace is checked: the reply is an object, while commands without a
        // result print "null".
        ASSERT_EQ(ok("local_server_install", {{"name", "Test"}, {"version", "1.20.1"}, {"memoryMb", 1024},
                                              {"eulaAccepted", true}})
                      .substr(0, 1),
                  "{");
        ASSERT_EQ(ok("local_server_create_world", {{"name", "Castle"}, {"seed", "9"}, {"worldType", "minecraft:normal"},
                                                   {"minY", -128}, {"height", 512}}),
                  "null");
        // The folder name is not the display name, so it is read back from server.properties,
        // where creating the world has just put it.
        castle = active_world();
        // No server has run yet, so the level data is written by hand.
        write_nbt_with_peer(server / castle / "level.dat",
                            level_dat_root({{"LevelName", {{"type", "string"}, {"value", "Castle"}}},
                                            {"DataVersion", {{"type", "int"}, {"value", 3465}}}}));
        // The rule has the name 1.20.1 uses; a later change to 26.2 has to rename it.
        temp.write(fmt::format("RUVO/servers/local/{}/ruvo-rules.json", castle), R"({"keepInventory":"true"})");
        temp.write("RUVO/servers/local/plugins/Essentials/config.yml", "homes: true");
    }

    // Expects a readable server.properties with a level-name. The name is read from disk at each
    // call, so it follows a version change.
    std::string active_world() const { return server::read_server_properties(server)->at("level-name"); }
    // The two dereferences unwrap the read result and then the optional record. The caller must
    // know that the world has one.
    server::WorldRecord record_of(const std::string& world) const { return **server::read_world_record(server / world); }
    // The journal's presence tells the tests that a commit was begun and neither finished nor
    // undone.
    fs::path journal() const { return server / "ruvo-version-transaction.json"; }

    TempDir temp;
    fs::path jar;
    FakeMojangServices mojang;
    FakeHttpServer paper_api{{.https = true, .hosts = {"fill.papermc.io"}, .default_port = true}};
    FakeHttpServer paper_files{{.https = true, .hosts = {"fill-data.papermc.io"}, .default_port = true}};
    // One port for the life of the fixture: a start refuses when its port differs from the one the
    // server was installed for.
    std::uint16_t port;
    fs::path server = temp / "RUVO/servers/local";
    std::string castle;
};

TEST_F(VersionCalls, AChangedServerRunsACopyOfTheWorld) {
    if (!have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    install_with_castle();
    // Taken before the change, to show later that the change worked on a copy.
    const auto old_castle = backup_tree_digest(server / castle);
    // No worldId is given, so the active world is the one copied.
    EXPECT_EQ(ok("local_server_version", {{"version", "1.16.5"}}), "null");

    std::string backup;
    for (const auto& name : names_in(server)) {
        EXPECT_FALSE(name.starts_with(".ruvo-stage-")) << name;
        if (name.starts_with("version-backup-")) backup = name;
    }
    EXPECT_TRUE(std::regex_match(backup, std::regex("version-backup-1\\.20\\.1-[0-9a-f]{16}")));
    for (const char* item : {"server.jar", "server.properties", "ruvo-server.json", "plugins"})
        EXPECT_TRUE(fs::exists(server / backup / item)) << item;
    // server.properties now points to the copy, while castle still names the original folder.
    const std::string copy = active_world();
    EXPECT_TRUE(std::regex_match(copy, std::regex("world-[0-9a-f]{16}")));
    EXPECT_EQ(record_of(copy).name, "Castle (1.16.5)");
    EXPECT_EQ((std::pair{record_of(copy).min_y, record_of(copy).height}), (std::pair{-128, 512}));
    // The height datapack is rewritten for the new release: 90 is the data_major in the jar's
    // version.json.
    const auto mcmeta = nlohmann::json::parse(
        TempDir::read(server / copy / "datapacks/ruvo-world-height/pack.mcmeta"));
    EXPECT_EQ(mcmeta["pack"]["pack_format"], 90);
    EXPECT_EQ(backup_tree_digest(server / castle), old_castle) << "the original world is untouched";
    EXPECT_EQ(TempDir::read(server / "plugins/Essentials/config.yml"), "homes: true");

    // A start checks the changed folder again before it spawns, so this reply shows that the new
    // files fit together.
    const auto started = CallJson::parse(ok("local_server_start"));
    EXPECT_EQ(started["phase"], "starting") << started.dump();

    // Once more to 26.2: the saved rule takes the name 26.2 knows it by.
    EXPECT_EQ(ok("local_server_version", {{"version", "26.2"}, {"worldId", copy}}), "null");
    // The maps must be equal, so the old spelling keepInventory may not remain beside the new one.
    EXPECT_EQ(server::read_server_json_bounded(server / active_world() / "ruvo-rules.json").value(),
              (server::StringMap{{"minecraft:keep_inventory", "true"}}));
}

TEST_F(VersionCalls, APaperServerGetsPaperForTheNewVersion) {
    if (!have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    install_with_castle();
    ASSERT_EQ(call({"local_server_software", R"({"engine":"paper"})"}).code, 0);
    // Read before the change, for comparison with the arguments written after it.
    const auto old_runtime = server::load_server_config(server)->runtime;
    ASSERT_TRUE(old_runtime);
    // The request names no engine; the change takes it from the installed configuration.
    EXPECT_EQ(ok("local_server_version", {{"version", "1.16.5"}}), "null");
    const auto config = server::load_server_config(server).value();
    EXPECT_EQ(config.engine, "paper");
    EXPECT_EQ(config.version, "1.16.5");
    ASSERT_TRUE(config.runtime);
    EXPECT_NE(config.runtime->args, old_runtime->args) << "a runtime folder of its own";
    // The copied world's record says paper although Castle was created under vanilla.
    EXPECT_EQ(record_of(active_world()).engine, "paper");
    const auto started = CallJson::parse(ok("local_server_start"));
    EXPECT_EQ(started["phase"], "starting") << started.dump();
}

// A Spigot JAR as BuildTools leaves it for `version`: the server with Bukkit's main class.
fs::path built_spigot_jar(const TempDir& temp, const fs::path& server_jar, const std::string& version) {
    const auto spigot = temp / "BuildTools" / fmt::format("spigot-{}.jar", version);
    fs::create_directories(spigot.parent_path());
    // The entries go into a copy, so the jar passed in is not altered.
    fs::copy_file(server_jar, spigot, fs::copy_options::overwrite_existing);
    // The version.json carries the release asked for, so the jars for 1.20.1 and 1.16.5 differ in
    // content as well as in file name.
    const auto extra = stage_files(temp, "spigot-extra-" + version,
                                   {{"org/bukkit/craftbukkit/Main.class", "cafe"},
                                    {"version.json", fmt::format(R"({{"id":"{}","world_version":4600}})", version)}});
    // zip runs in the folder with the staged files, so the entry names start at the jar's root. An
    // existing entry of the same name is replaced.
    run_tool_ok({"zip", "-q", spigot.string(), "org/bukkit/craftbukkit/Main.class", "version.json"}, extra);
    return spigot;
}

TEST_F(VersionCalls, ASpigotServerNeedsTheJarBuiltForTheNewVersion) {
    if (!have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    install_with_castle();
    const auto old_jar = built_spigot_jar(temp, fake_server_jar(), "1.20.1");
    const auto installed = call({"local_server_software", CallJson{{"engine", "spigot"}, {"spigotJar", old_jar}}.dump()});
    ASSERT_EQ(installed.code, 0) << installed.out << installed.err;

    const auto before = version_call_tree(server);
    // The jar for 1.20.1 is still on disk, but it does not stand in for one of the new release.
    EXPECT_EQ(refused("local_server_version", {{"version", "1.16.5"}}),
              "Choose the Spigot JAR you built with the official BuildTools first.");
    EXPECT_EQ(version_call_tree(server), before);
    // Needed beside the tree comparison, which leaves staging folders out.
    for (const auto& name : names_in(server)) EXPECT_FALSE(name.starts_with(".ruvo-stage-")) << name;

    const auto new_jar = built_spigot_jar(temp, fake_server_jar(), "1.16.5");
    EXPECT_EQ(ok("local_server_version", {{"version", "1.16.5"}, {"spigotJar", new_jar}}), "null");
    EXPECT_EQ(server::load_server_config(server)->engine, "spigot");
    EXPECT_EQ(server::load_server_config(server)->version, "1.16.5");
}

TEST_F(VersionCalls, NothingToChangeAndRefusalsLeaveTheTree) {
    install_with_castle();
    auto before = version_call_tree(server);
    // The installed version without a worldId is a success that does nothing.
    EXPECT_EQ(ok("local_server_version", {{"version", "1.20.1"}}), "null");
    EXPECT_EQ(version_call_tree(server), before);

    // The rows run in order on one server, so each arrange starts from what the previous row left.
    const struct {
        std::string name;
        CallJson args;
        std::function<void()> arrange;
        std::string text;
    } cases[] = {
        {"a version with a space", {{"version", "1.20 1"}}, [] {}, "Invalid Minecraft version."},
        {"an unmanaged file", {{"version", "1.16.5"}}, [&] { temp.write("RUVO/servers/local/mods/notes.txt", "x"); },
         "Unmanaged plugins or mods need a separate compatibility check. Move them to a backup before changing Minecraft "
         "versions."},
        {"an unmanaged datapack", {{"version", "1.16.5"}},
         [&] {
             // The file from the previous row has to go first, or the change would be refused for
             // it before the datapack is looked at.
             fs::remove_all(server / "mods");
             temp.write(fmt::format("RUVO/servers/local/{}/datapacks/mine/pack.mcmeta", castle), "{}");
         },
         "This world contains unmanaged datapacks. Export or remove them before changing its Minecraft version; RUVO "
         "cannot verify their compatibility."},
    };
    for (const auto& c : cases) {
        c.arrange();
        // Taken after arrange, so the comparison covers the call alone.
        before = version_call_tree(server);
        EXPECT_EQ(refused("local_server_version", c.args), c.text) << c.name;
        EXPECT_EQ(version_call_tree(server), before) << c.name;
        for (const auto& name : names_in(server)) EXPECT_FALSE(name.starts_with(".ruvo-stage-")) << c.name;
    }
    // A new world for the same version.
    fs::remove_all(server / castle / "datapacks/mine");
    // An empty worldId asks for a new world, while a missing one keeps the active world. That
    // makes this a real change although the version stays the same.
    EXPECT_EQ(ok("local_server_version", {{"version", "1.20.1"}, {"worldId", ""}}), "null");
    EXPECT_EQ(record_of(active_world()).name, "New world");
}

// Kills a change at `step` of its commit; false when the call was not killed there.
bool commit_killed_at(const VersionCalls& calls, int step, std::string_view version) {
    // The point "version-commit:3" lies after the third move and "version-commit:0" before the
    // first. A step past the last point lets the change finish, and the function returns false.
    const auto run = calls.call_killed(fmt::format("version-commit:{}", step), "local_server_version",
                                       CallJson{{"version", version}}.dump());
    return run.code == -1;
}

TEST_F(VersionCalls, AKilledCommitIsRecoveredByThePollTheStartOrTheNextChange) {
    install_with_castle();
    temp.write("RUVO/servers/local/ruvo-world-versions.json", R"({"world":"1.20.1"})");
    // Taken with the world versions file in place, so each recovery has to bring that back too.
    const auto before = version_call_tree(server);
    // At step 0 the journal is written but nothing has moved. Its length gives the number of
    // moves, so the loop needs no fixed count.
    ASSERT_TRUE(commit_killed_at(*this, 0, "1.16.5"));
    const int moves = int(CallJson::parse(TempDir::read(journal())).size());
    ASSERT_GT(moves, 3) << "ruvo-server.json moves third";
    // With 8 moves, for example, steps 0 to 8 leave a journal and must be rolled back, while step
    // 9 falls after the journal's removal and the change stands. Step 0 uses the kill made above,
    // so the loop does not repeat it.
    for (int step = 0; step <= moves + 1; ++step) {
        if (step > 0) {
            ASSERT_TRUE(commit_killed_at(*this, step, "1.16.5")) << step;
        }
        ASSERT_EQ(fs::exists(journal()), step <= moves) << step;
        // The three ways into recovery take turns over the steps: a poll at 0, 3, 6, a start at 1,
        // 4, 7 and a change at 2, 5, 8.
        switch (step % 3) {
            case 0:
                EXPECT_EQ(CallJson::parse(ok("local_server_status"))["phase"], "stopped") << step;
                break;
            case 1:
                // A start for another port recovers and then refuses, so nothing runs here.
                EXPECT_EQ(call({"local_server_start"}, port + 1).code, 1) << step;
                break;
            default:
                // The version is invalid, so the call changes nothing itself. That the journal is
                // gone afterwards shows recovery runs before the version is judged.
                EXPECT_EQ(refused("local_server_version", {{"version", "1 2"}}), "Invalid Minecraft version.") << step;
        }
        EXPECT_FALSE(fs::exists(journal())) << step;
        // A rollback must give back the exact starting tree, because the next step kills a fresh
        // change from the same state.
        if (step <= moves) {
            EXPECT_EQ(version_call_tree(server), before) << step;
        } else {
            // The old server.jar lies in the backup, found under the name with its random part
            // replaced.
            EXPECT_EQ(version_call_tree(server).count("version-backup-1.20.1-*/server.jar"), 1U);
            EXPECT_EQ(server::load_server_config(server)->version, "1.16.5");
        }
    }
    // The first fault's window, seen by the poll: no ruvo-server.json, only the journal.
    ASSERT_TRUE(commit_killed_at(*this, 3, "26.2"));
    // The loop ended with 1.16.5 installed, and the third move of this change has just taken its
    // configuration away.
    ASSERT_FALSE(fs::exists(server / "ruvo-server.json"));
    const auto status = CallJson::parse(ok("local_server_status"));
    EXPECT_EQ(status["phase"], "stopped") << status.dump();
    // The poll rolls back before it reads; the other way round it would report that nothing is
    // installed.
    EXPECT_EQ(status["installed"]["version"], "1.16.5");
}

TEST_F(VersionCalls, ARecoveryKilledAfterEachUndoIsFinishedByTheNext) {
    install_with_castle();
    const auto before = version_call_tree(server);
    // This first kill serves to learn the number of moves; the poll after it clears the journal
    // again.
    ASSERT_TRUE(commit_killed_at(*this, 0, "1.16.5"));
    const int moves = int(CallJson::parse(TempDir::read(journal())).size());
    ASSERT_EQ(CallJson::parse(ok("local_server_status"))["phase"], "stopped");
    // Each round needs three children: a commit killed at its last move, a poll killed after the
    // given number of undos, and a poll that completes the rollback.
    for (int undo = 1; undo <= moves; ++undo) {
        // Every move done, the journal still there: each move needs its undo.
        ASSERT_TRUE(commit_killed_at(*this, moves, "1.16.5")) << undo;
        // The poll dies in the middle of its own recovery, so some moves are undone and others are
        // not.
        ASSERT_EQ(call_killed(fmt::format("version-recovery:{}", undo), "local_server_status", "{}").code, -1) << undo;
        // The journal has to outlast even the last undo, since it is the one record of what is
        // still to be put back.
        EXPECT_TRUE(fs::exists(journal())) << undo;
        // This recovery reads the full journal again and has to get past the moves that were
        // already undone.
        EXPECT_EQ(CallJson::parse(ok("local_server_status"))["phase"], "stopped") << undo;
        EXPECT_EQ(version_call_tree(server), before) << undo;
    }
}

TEST_F(VersionCalls, JournalsLaidByHandAreNeverActedOn) {
    install_with_castle();
    // The first journal is valid JSON of the wrong shape. The second is a well-formed empty array,
    // so its length alone gets it refused.
    const struct {
        std::string name;
        std::string journal;
        std::string text;
    } cases[] = {
        {"not an array", R"({"from":"server.jar","to":"elsewhere"})", "Version recovery journal is invalid."},
        {"1 MiB and one byte", "[" + std::string(1048576, ' ') + "]", "File exceeds its size limit."},
    };
    for (const auto& c : cases) {
        temp.write("RUVO/servers/local/ruvo-version-transaction.json", c.journal);
        // Taken with the journal in place, so both calls below must leave the folder as they found
        // it.
        const auto before = version_call_tree(server);
        // The status command itself succeeds and carries the error in its phase and message, while
        // the change fails with the same text.
        const auto status = CallJson::parse(ok("local_server_status"));
        EXPECT_EQ(status["phase"], "error") << c.name;
        EXPECT_EQ(status["message"], c.text) << c.name;
        EXPECT_EQ(refused("local_server_version", {{"version", "1.16.5"}}), c.text) << c.name;
        EXPECT_EQ(version_call_tree(server), before) << c.name;
    }
}

}  // namespace
}  // namespace ruvo::test
