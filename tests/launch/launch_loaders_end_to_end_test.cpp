// Modpack launches end to end, in process: run_launch_command against loopback fakes of the
// game's file hosts, the Fabric metadata service and the Forge repositories, with the machine's
// Java 17 running the compiled stand-in game (reached through compiled loader main classes).
// Also the old app data game folder's carry-over, and a cancel while a Java runtime downloads.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "accounts/account_store.hpp"
#include "core/digest.hpp"
#include "launch/basics/preparation_scope.hpp"
#include "launch/game_dir_migration.hpp"
#include "launch/game_process.hpp"
#include "launch/game_running.hpp"
#include "launch/launch_command.hpp"
#include "launch/launch_pipeline.hpp"
#include "launch/mods_link.hpp"
#include "loaders/basics/maven_path.hpp"
#include "settings/instances.hpp"
#include "settings/settings.hpp"
#include "settings/settings_file.hpp"
#include "support/delegate_main_jar.hpp"
#include "support/fake_game.hpp"
#include "support/fake_http_server.hpp"
#include "support/fake_mojang_services.hpp"
#include "support/forge_installer_fixture.hpp"
#include "support/loader_services_fake.hpp"
#include "support/recording_app_handle.hpp"
#include "support/runtime_task.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::launch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::ordered_json;

// Names the account stored in SetUp; start_launch passes the same id.
constexpr std::string_view e2e_player_uuid = "0123456789abcdef0123456789abcdef";
constexpr std::string_view e2e_version = "1.20.1";

// Used for the ".sha1" files and digests that the fakes serve, so they match the generated bytes.
std::string e2e_sha1(std::string_view bytes) { return core::digest_hex(bytes, "sha1").value(); }

// The arguments of every process whose command line has one argument equal to `word` and
// another holding `needle` (a test's own home keeps parallel tests apart).
std::vector<std::vector<std::string>> processes_with(std::string_view word, std::string_view needle) {
    std::vector<std::vector<std::string>> found;
    std::error_code error;
    // If /proc cannot be opened the walk is empty and no process is found.
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        const std::string pid = it->path().filename().string();
        // Process folders have names made of digits only; entries such as "self" or "meminfo" are
        // passed over.
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        // A process may end between the listing and this read. The stream then yields nothing, and
        // an empty argument list matches neither condition.
        std::ifstream in(it->path() / "cmdline", std::ios::binary);
        std::vector<std::string> args;
        // The kernel separates the arguments with NUL bytes, so arguments that contain spaces stay
        // whole.
        for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
        const bool has_word = std::ranges::find(args, word) != args.end();
        const bool has_needle = std::ranges::any_of(args, [&](const std::string& arg) {
            return arg.find(needle) != std::string::npos;
        });
        if (has_word && has_needle) found.push_back(std::move(args));
    }
    return found;
}

// Compares whole strings. It also serves for log lines and progress messages, which are plain
// string lists too.
bool has_arg(const std::vector<std::string>& args, std::string_view wanted) {
    return std::ranges::find(args, wanted) != args.end();
}

// The value after `-cp`; empty when there is none.
std::string class_path_of(const std::vector<std::string>& args) {
    // A "-cp" in last place is treated like a missing one, since there is no element after it to
    // read.
    const auto cp = std::ranges::find(args, "-cp");
    return cp == args.end() || cp + 1 == args.end() ? std::string() : cp[1];
}

// Calls run_launch_command directly on the runtime, without the dispatcher. Derived fixtures add a
// loader's routes in SetUp, and may add servers through extra_endpoints.
class LoaderLaunch : public test::TempDirTest {
protected:
    // GTEST_SKIP and a failed ASSERT return from this function alone. A derived SetUp that calls
    // it must therefore look at IsSkipped and HasFatalFailure before going on.
    void SetUp() override {
        if (!test::have_fake_game_jdk()) GTEST_SKIP() << "no Java 17 JDK";
        mojang = std::make_unique<test::FakeMojangServices>(test::FakeMojangOptions{.client_jar = test::fake_game_jar()});
        // Everything is closed first, then opened for the fakes one by one. The hook comes last,
        // so a derived fixture can replace what the others set; it is called from SetUp, where
        // virtual calls reach the derived class, as they would not in a constructor.
        endpoints = std::make_unique<test::ScopedEndpoints>([&](core::http::Endpoints& record) {
            test::close_every_endpoint(record);
            mojang->apply_to(record);
            loader_services.apply_to(record);
            extra_endpoints(record);
        });
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::system_clock::now().time_since_epoch());
        // The token is stored with an expiry one day, 86400 seconds, ahead and without a refresh
        // token, so these launches have to work with the token as it is.
        accounts::StoredAccount account{.id = std::string(e2e_player_uuid),
                                        .username = "Tester",
                                        .mc_access_token = "mc-access-token-for-the-test",
                                        .expires_at = now.count() + 86400};
        ASSERT_TRUE(accounts::store_signed_in_account(app.get(), account, accounts::SignedInAccount::make_active));
    }

    void TearDown() override {
        (void)kill_minecraft(*app);
        // Waits for the process to go, so that it no longer writes below the temp folder when that
        // is removed.
        wait_for_game_end();
    }

    virtual void extra_endpoints(core::http::Endpoints&) {}

    // Whether a stand-in game started by this test still runs.
    bool game_runs_here() const { return !processes_with("-Xms512M", home.string()).empty(); }

    void wait_for_game_end() const {
        // At most 300 pauses of 100 ms, about 30 s; after that the caller goes on without a
        // report.
        for (int i = 0; i < 300 && game_runs_here(); ++i) std::this_thread::sleep_for(100ms);
    }

    // Ends the game of a launch that started it, so that the next launch may start.
    void end_game() {
        (void)kill_minecraft(*app);
        wait_for_game_end();
    }

    // Returns at once with a future, so that a test can cancel while the launch is running.
    // `launch` is the blocking form.
    std::future<LaunchOutcome> start_launch(std::optional<std::string> mods_dir, std::optional<std::string> loader) {
        return test::start_on_runtime(run_launch_command(app, std::string(e2e_player_uuid), std::string(e2e_version),
                                                         std::move(mods_dir), std::move(loader), std::nullopt));
    }

    static LaunchOutcome outcome_of(std::future<LaunchOutcome>& pending) {
        if (pending.wait_for(240s) != std::future_status::ready) {
            // A launch that hangs is turned into a failed outcome, so tests report it with this
            // text like other failures.
            return std::unexpected(crash::LaunchFailurePayload{.message = "no answer within 240 s"});
        }
        return pending.get();
    }

    // With neither argument given, plain Minecraft is launched.
    LaunchOutcome launch(std::optional<std::string> mods_dir = std::nullopt,
                         std::optional<std::string> loader = std::nullopt) {
        auto pending = start_launch(std::move(mods_dir), std::move(loader));
        return outcome_of(pending);
    }

    static std::string failure_text(const LaunchOutcome& outcome) {
        // `error()` may be read only when there is no value, hence the test first. The text serves
        // as the message of failed assertions.
        return outcome ? std::string("(started)") : outcome.error().message;
    }

    // "launch:log" lines: the launch's own lines, also of a launch that answers no payload.
    std::vector<std::string> log_lines() const {
        std::vector<std::string> found;
        for (const auto& event : app->events()) {
            if (event.name == "launch:log") found.push_back(nlohmann::json::parse(event.payload_json).get<std::string>());
        }
        return found;
    }

    bool logged(std::string_view line) const { return has_arg(log_lines(), line); }

    // The "launch:progress" messages that are in `table`, in the order they were sent.
    std::vector<std::string> progress_among(const std::vector<std::string>& table) const {
        // Repeats are kept. Comparing the result with the table itself therefore checks that each
        // message was sent exactly once and in that order.
        std::vector<std::string> found;
        for (const auto& event : app->events()) {
            if (event.name != "launch:progress") continue;
            auto message = nlohmann::json::parse(event.payload_json)["message"].get<std::string>();
            if (has_arg(table, message)) found.push_back(std::move(message));
        }
        return found;
    }

    // Leftovers of interrupted work anywhere below the home.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> found;
        std::error_code error;
        for (fs::recursive_directory_iterator it(home, error), end; it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            // ".copying-" marks a copy under way, as when old worlds are carried over; ".part-"
            // marks a download. The Java folder needs both its prefix and its suffix.
            if (name.find(".part-") != std::string::npos || name.find(".copying-") != std::string::npos ||
                (name.starts_with(".java-") && name.ends_with(".installing"))) {
                found.push_back(it->path().string());
            }
        }
        return found;
    }

    // Computed on each call from the current `game_dir`, so a test that moves the game directory
    // must do so before it makes the pack.
    fs::path pack_dir() const { return game_dir / "cloud-mods" / "pack"; }

    fs::path home = temp / "home";
    // Reads `home` and must be in place before `app` is made, so it stands between the two.
    test::ScopedEnvSet env{{"APPDATA", home.c_str()}, {"HOME", home.c_str()}, {"LOCALAPPDATA", home.c_str()},
                           {"USERPROFILE", home.c_str()}, {"XDG_CONFIG_HOME", (temp / "config").c_str()}};
    fs::path app_data = home / "RUVO";
    fs::path game_dir = home / ".minecraft";
    std::shared_ptr<test::RecordingAppHandle> app = std::make_shared<test::RecordingAppHandle>(app_data);
    std::unique_ptr<test::FakeMojangServices> mojang;
    loaders::fakes::LoaderServices loader_services;
    // Last, so it is destroyed first: the endpoints are put back while the servers they name still
    // exist.
    std::unique_ptr<test::ScopedEndpoints> endpoints;
};

// ---- Fabric -------------------------------------------------------------------------------

constexpr std::string_view fabric_list_path = "/v2/versions/loader/1.20.1";
// The version here has to agree with the installer fixture and the profile route below, which both
// spell out 0.19.3.
constexpr std::string_view fabric_loader_name = "net.fabricmc:fabric-loader:0.19.3";

// A Fabric meta fake made from the published loader list and installer record: the profile
// names the record's client main class, which the loader library really holds.
class FabricLaunch : public LoaderLaunch {
protected:
    void SetUp() override {
        LoaderLaunch::SetUp();
        // A skip in the base only left the base's SetUp. Without this line the jars below would be
        // built on a machine that has no JDK.
        if (IsSkipped() || HasFatalFailure()) return;
        auto& server = loader_services.server;
        server.route("GET", std::string(fabric_list_path),
                     test::FakeResponse{.body = loaders::fakes::fabric_loader_list_body()});
        const auto installer =
            nlohmann::json::parse(loaders::fakes::read_fixture("fabric/loader-installer-json/0.19.3.json"));
        main_class = installer["mainClass"]["client"].get<std::string>();
        const std::string loader_jar = test::TempDir::read(test::delegate_main_jar(main_class));
        // One small jar stands for each library but the loader. The game does not use their
        // contents; only their digests have to match.
        const std::string plain_jar = test::TempDir::read(test::info_zip(temp, "plain.jar", {{"plain.txt", "x"}}));

        // The loader and the intermediary mappings come first, followed by the libraries that the
        // installer record lists as common.
        std::vector<std::string> names{std::string(fabric_loader_name), "net.fabricmc:intermediary:1.20.1"};
        for (const auto& library : installer["libraries"]["common"]) names.push_back(library["name"]);
        auto libraries = ordered_json::array();
        for (const auto& name : names) {
            libraries.push_back({{"name", name}, {"url", server.origin() + "/maven/"}});
            // Standard Maven layout: "net.fabricmc:intermediary:1.20.1" is served as
            // net/fabricmc/intermediary/1.20.1/intermediary-1.20.1.jar below /maven/.
            const std::string path = "/maven/" + loaders::maven_path(name).value();
            const std::string& bytes = name == fabric_loader_name ? loader_jar : plain_jar;
            server.route("GET", path, test::FakeResponse{.body = bytes});
            // The profile gives a library only a name and a base address, so its digest is offered
            // in a file beside the jar.
            server.route("GET", path + ".sha1", test::FakeResponse{.body = e2e_sha1(bytes)});
        }
        // `inheritsFrom` ties the profile to the plain 1.20.1 record, which supplies what is
        // absent here, such as the client jar. `mainClass` takes the place of that record's own.
        const ordered_json profile = {{"id", "fabric-loader-0.19.3-1.20.1"},
                                      {"inheritsFrom", "1.20.1"},
                                      {"type", "release"},
                                      {"mainClass", main_class},
                                      {"libraries", libraries}};
        server.route("GET", std::string(fabric_list_path) + "/0.19.3/profile/json",
                     test::FakeResponse{.body = profile.dump()});
    }

    // Filled in by SetUp from the installer record. Tests look for it on the command line, or for
    // its absence when the loader was left out.
    std::string main_class;
};

TEST_F(FabricLaunch, TheGameRunsThroughTheLoaderWithTheModsFolderNamed) {
    // The pack folder does not exist yet; the check further down that it is a directory shows that
    // the launch made it.
    const auto started = launch(pack_dir().string(), "fabric");
    ASSERT_TRUE(started) << failure_text(started);

    const auto cmdline = test::wait_for_fake_game_cmdline(game_dir);
    ASSERT_FALSE(cmdline.empty()) << "the game saved no command line";
    EXPECT_TRUE(has_arg(cmdline, "-Dfabric.modsFolder=" + pack_dir().string()));
    EXPECT_TRUE(has_arg(cmdline, main_class));
    EXPECT_FALSE(has_arg(cmdline, test::fake_game_main_class));
    const std::string loader_jar = (app_data / "libraries" / loaders::maven_path(fabric_loader_name).value()).string();
    EXPECT_NE(class_path_of(cmdline).find(loader_jar), std::string::npos) << class_path_of(cmdline);
    EXPECT_TRUE(fs::is_directory(pack_dir()));
    EXPECT_TRUE(logged("  Mod loader: Fabric"));
    EXPECT_TRUE(logged("  Loader version: 0.19.3"));
    // The loader is resolved between the version record and the client jar.
    const std::vector<std::string> order{"Loading version 1.20.1...", "Resolving Fabric Loader...",
                                         "Downloading Fabric Loader libraries...", "Downloading Minecraft 1.20.1.jar...",
                                         "Checking libraries...", "Minecraft started!"};
    EXPECT_EQ(progress_among(order), order);
}

TEST_F(FabricLaunch, AMetaServiceThatAnswers503EndsTheLaunch) {
    // Replaces the route that SetUp made for the same path.
    loader_services.server.route("GET", std::string(fabric_list_path), test::FakeResponse{.status = 503});
    const auto failed = launch(pack_dir().string(), "fabric");
    ASSERT_FALSE(failed);
    // A service that fails ends the launch, unlike an empty loader list, which lets plain
    // Minecraft start. A player who chose Fabric is thus not started without mods because of an
    // outage.
    EXPECT_TRUE(failed.error().message.starts_with("Fabric Loader: ")) << failed.error().message;
    EXPECT_FALSE(game_runs_here());
    EXPECT_FALSE(MINECRAFT_RUNNING.load());
}

TEST_F(FabricLaunch, AnEmptyLoaderListStartsPlainMinecraft) {
    // An empty list is a valid reply: the service works but has no loader for this version.
    loader_services.server.route("GET", std::string(fabric_list_path), test::FakeResponse{.body = "[]"});
    fs::create_directories(pack_dir());
    // The fabric.mod.json inside is what makes this a Fabric mod, and so one to be named as
    // skipped. Both paths lie in the temp folder, so the rename stays within one file system.
    fs::rename(test::info_zip(temp, "sodium.jar", {{"fabric.mod.json", "{}"}}), pack_dir() / "sodium.jar");

    const auto started = launch(pack_dir().string(), "fabric");
    ASSERT_TRUE(started) << failure_text(started);

    const auto cmdline = test::wait_for_fake_game_cmdline(game_dir);
    ASSERT_FALSE(cmdline.empty()) << "the game saved no command line";
    EXPECT_TRUE(has_arg(cmdline, test::fake_game_main_class));
    EXPECT_FALSE(has_arg(cmdline, main_class));
    // No Fabric property may remain, the mods folder one included, once the launch has fallen back
    // to the plain game.
    EXPECT_TRUE(std::ranges::none_of(cmdline, [](const std::string& arg) { return arg.starts_with("-Dfabric."); }));
    EXPECT_TRUE(logged("  Fabric is not available for Minecraft 1.20.1. Launching without Fabric loader."));
    EXPECT_TRUE(logged(
        "  Fabric mods will be skipped; other mods (e.g. Forge) may still run if the version supports them."));
    EXPECT_TRUE(logged("  Skipped Fabric mod: sodium.jar"));
}

// ---- Forge --------------------------------------------------------------------------------

constexpr std::string_view forge_installer_path =
    "/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar";
// Names both the folder below versions and the jar in it, which the class path check relies on.
constexpr std::string_view forge_installed_id = "1.20.1-forge-47.2.0";
constexpr std::string_view forge_main_class = "cpw.mods.bootstraplauncher.BootstrapLauncher";
// Must be the Maven path of "net.test:loader-core:1.0", the name under which the installer's
// record lists this library.
constexpr std::string_view forge_core_path = "net/test/loader-core/1.0/loader-core-1.0.jar";

// The published promotions name 1.20.1-47.2.0; its installer's record starts a compiled main
// class from a library of the loader's own.
class ForgeLaunch : public LoaderLaunch {
protected:
    void SetUp() override {
        LoaderLaunch::SetUp();
        // Needed for the same reason as in the Fabric fixture: the base's skip does not end this
        // function.
        if (IsSkipped() || HasFatalFailure()) return;
        auto& server = loader_services.server;
        const std::string core_jar = test::TempDir::read(test::delegate_main_jar(forge_main_class));
        server.route("GET", "/maven/" + std::string(forge_core_path), test::FakeResponse{.body = core_jar});
        // Unlike a Fabric library, this one carries its full address, digest and size in the
        // record. All three are taken from the served bytes, so they cannot drift apart from them.
        const ordered_json artifact = {{"path", forge_core_path},
                                       {"url", server.url("/maven/" + std::string(forge_core_path))},
                                       {"sha1", e2e_sha1(core_jar)},
                                       {"size", core_jar.size()}};
        // The game and JVM arguments are markers: "forgeclient" and "-Dforge.test=yes" turn up on
        // the command line only if the installed record was merged into the launch.
        const test::ForgeInstallerSpec spec{
            .installed_id = std::string(forge_installed_id),
            .main_class = std::string(forge_main_class),
            .libraries = ordered_json::array({{{"name", "net.test:loader-core:1.0"}, {"downloads", {{"artifact", artifact}}}}}),
            .arguments = {{"game", {"--launchTarget", "forgeclient"}}, {"jvm", {"-Dforge.test=yes"}}}};
        const std::string installer = test::TempDir::read(test::synthetic_forge_installer(temp, "installer.jar", spec));
        server.route("GET", std::string(forge_installer_path), test::FakeResponse{.body = installer});
        // The digest is computed from the finished installer, so a changed spec needs no other
        // edit.
        server.route("GET", std::string(forge_installer_path) + ".sha1", test::FakeResponse{.body = e2e_sha1(installer)});
    }

    // A modpack with one mod, in the game directory's cloud-mods folder.
    void make_pack() const {
        fs::create_directories(pack_dir());
        // The temporary stream is closed at the end of the statement, so the mod is complete on
        // disk before a launch starts.
        std::ofstream(pack_dir() / "example.jar", std::ios::binary) << "example mod";
    }

    // Named after the loader and not after the modpack: a launch with another pack uses the same
    // folder again.
    fs::path instance() const { return game_dir / "ruvo" / "instances" / "forge"; }
};

TEST_F(ForgeLaunch, TheGameRunsInTheInstanceFolderWithLinkedModsAndSharedFolders) {
    make_pack();
    temp.write("home/.minecraft/options.txt", "the player's options");
    // A player's own mods folder in the way.
    fs::create_directories(instance() / "mods");
    std::ofstream(instance() / "mods" / "mine.jar", std::ios::binary) << "my own mod";
    // Taken in whole seconds on both sides of the launch, to bound the time in the backup folder's
    // name.
    const auto before = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch()).count();

    const auto started = launch(pack_dir().string(), "forge");
    ASSERT_TRUE(started) << failure_text(started);
    const auto after = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch()).count();

    // The command line is saved in the folder the game was given, so finding it here, and not in
    // the game directory, shows where the game ran.
    const auto cmdline = test::wait_for_fake_game_cmdline(instance());
    ASSERT_FALSE(cmdline.empty()) << "the game saved no command line in its instance folder";
    EXPECT_TRUE(test::read_fake_game_cmdline(game_dir).empty());
    EXPECT_TRUE(has_arg(cmdline, forge_main_class));
    EXPECT_TRUE(has_arg(cmdline, "-Dforge.test=yes"));
    EXPECT_TRUE(has_arg(cmdline, "forgeclient"));
    EXPECT_TRUE(std::ranges::none_of(cmdline, [](const std::string& arg) { return arg.starts_with("-Dfabric."); }));
    const std::string cp = class_path_of(cmdline);
    EXPECT_NE(cp.find((app_data / "libraries" / forge_core_path).string()), std::string::npos) << cp;
    const auto loader_client = app_data / "versions" / forge_installed_id / (std::string(forge_installed_id) + ".jar");
    // The loader's client jar closes the class path, under the installed id and not the plain
    // version's name.
    EXPECT_TRUE(cp.ends_with(loader_client.string())) << cp;

    ASSERT_TRUE(fs::is_symlink(instance() / "mods"));
    // `equivalent` follows the link and compares the real folders, so it holds however the link's
    // target is written. The link test before it rules out a plain folder.
    EXPECT_TRUE(fs::equivalent(instance() / "mods", pack_dir()));
    for (const char* shared : {"saves", "resourcepacks", "shaderpacks", "screenshots"}) {
        EXPECT_TRUE(fs::is_symlink(instance() / shared)) << shared;
        EXPECT_TRUE(fs::equivalent(instance() / shared, game_dir / shared)) << shared;
    }

    std::vector<std::string> backups;
    for (const auto& name : test::names_in(instance())) {
        if (name.starts_with("mods-backup-")) backups.push_back(name);
    }
    ASSERT_EQ(backups.size(), 1U) << "one backup of the player's own folder";
    // The rest of the name is a Unix time: "mods-backup-1700000000" gives 1700000000. It must lie
    // between the two times taken around the launch, both ends included.
    const long long seconds = std::stoll(backups[0].substr(std::string_view("mods-backup-").size()));
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
    // The player's folder was moved aside with its contents unchanged, and nothing from the
    // modpack got into it.
    EXPECT_EQ(test::names_in(instance() / backups[0]), std::vector<std::string>{"mine.jar"});
    EXPECT_EQ(test::TempDir::read(instance() / backups[0] / "mine.jar"), "my own mod");
    // The player's options were present in the game directory only; the launch brought them into
    // the instance folder.
    EXPECT_EQ(test::TempDir::read(instance() / "options.txt"), "the player's options");
    // The loader is installed between the client jar and the libraries.
    const std::vector<std::string> order{"Downloading Minecraft 1.20.1.jar...", "Resolving Forge...",
                                         "Checking libraries...", "Minecraft started!"};
    EXPECT_EQ(progress_among(order), order);

    // The next launch with another modpack: the link follows it, and nothing more is backed up.
    end_game();
    // The first game has to be over by now, since a launch is refused while one runs.
    const fs::path other = game_dir / "cloud-mods" / "other";
    fs::create_directories(other);
    const auto again = launch(other.string(), "forge");
    ASSERT_TRUE(again) << failure_text(again);
    ASSERT_TRUE(fs::is_symlink(instance() / "mods"));
    EXPECT_TRUE(fs::equivalent(instance() / "mods", other));
    // The count stays at one because what stood in the way this time was the launcher's own link,
    // not a folder of the player's.
    EXPECT_EQ(std::ranges::count_if(test::names_in(instance()),
                                    [](const std::string& name) { return name.starts_with("mods-backup-"); }),
              1);
    // Changing the link's target must remove the link alone. Deleting through it would empty the
    // first modpack.
    EXPECT_EQ(test::names_in(pack_dir()), std::vector<std::string>{"example.jar"});
}

TEST_F(ForgeLaunch, AGameDirectoryWithAPercentSignGetsAManagedCopy) {
    // Set before make_pack, because pack_dir and instance are both worked out from this member.
    game_dir = home / "games 100%";
    // The launch learns its game directory from the active instance, so changing the fixture's
    // member alone would not move the game.
    settings::InstancesConfig instances{
        .active_id = "pct", .instances = {{.id = "pct", .name = "Percent", .path = game_dir.string()}}};
    ASSERT_TRUE(settings::save_instances_config(app.get(), instances));
    make_pack();

    const auto started = launch(pack_dir().string(), "forge");
    ASSERT_TRUE(started) << failure_text(started);

    ASSERT_FALSE(test::wait_for_fake_game_cmdline(instance()).empty()) << "the game saved no command line in its instance folder";
    const fs::path mods = instance() / "mods";
    EXPECT_FALSE(fs::is_symlink(mods));
    ASSERT_TRUE(fs::is_directory(mods));
    // The marker tells a folder copied by the launcher from one the player made, which would have
    // to be kept.
    EXPECT_TRUE(fs::exists(mods / managed_mods_marker));
    // The listing is compared in full: the copy holds the pack's one mod and the marker, nothing
    // else.
    EXPECT_EQ(test::names_in(mods), (std::vector<std::string>{std::string(managed_mods_marker), "example.jar"}));
    EXPECT_EQ(test::TempDir::read(mods / "example.jar"), "example mod");
}

// ---- The old app data game folder ---------------------------------------------------------

class OldGameFolderLaunch : public LoaderLaunch {
protected:
    // Where worlds and options are carried over from. Paths written as "home/RUVO/minecraft"
    // through `temp` are this folder.
    fs::path old_dir() const { return app_data / "minecraft"; }
    fs::path marker() const { return app_data / isolated_migration_marker; }
};

TEST_F(OldGameFolderLaunch, OptionsAndWorldsAreCopiedOnceAndNotAgain) {
    temp.write("home/RUVO/minecraft/options.txt", "old options");
    temp.write("home/RUVO/minecraft/saves/Castle/level.dat", "castle");
    temp.write("home/RUVO/minecraft/saves/Castle/region/r.0.0.mca", "region");

    // Needs no loader or mods: a plain launch does the carry-over too.
    const auto first = launch();
    ASSERT_TRUE(first) << failure_text(first);
    EXPECT_EQ(test::TempDir::read(game_dir / "options.txt"), "old options");
    EXPECT_EQ(test::TempDir::read(game_dir / "saves/Castle/level.dat"), "castle");
    EXPECT_EQ(test::TempDir::read(game_dir / "saves/Castle/region/r.0.0.mca"), "region");
    // The marker lies in the app data folder and is what stops later launches from copying again.
    EXPECT_TRUE(fs::exists(marker()));
    end_game();

    // The old files change after the carry-over: nothing is carried again.
    temp.write("home/RUVO/minecraft/options.txt", "changed old options");
    // The old file is made one hour newer than the copied one. A rule that copied newer files
    // would now overwrite it, so only the marker explains why it stays.
    fs::last_write_time(old_dir() / "options.txt", fs::last_write_time(game_dir / "options.txt") + 1h);
    temp.write("home/RUVO/minecraft/saves/Tower/level.dat", "tower");
    const auto second = launch();
    ASSERT_TRUE(second) << failure_text(second);
    EXPECT_EQ(test::TempDir::read(game_dir / "options.txt"), "old options");
    // A world that appears in the old folder after the marker was written is not brought over
    // either.
    EXPECT_FALSE(fs::exists(game_dir / "saves/Tower"));
    EXPECT_TRUE(fs::exists(old_dir() / "saves/Tower/level.dat")) << "the old folder is only read";
}

TEST_F(OldGameFolderLaunch, AWorldWithADanglingLinkLeavesNoPartialWorldAndNoMarker) {
    temp.write("home/RUVO/minecraft/saves/Broken/level.dat", "broken");
    // The link's target does not exist, so copying this world fails partway, with level.dat
    // perhaps copied already.
    fs::create_symlink(temp / "nowhere", old_dir() / "saves/Broken/icon.png");

    const auto started = launch();
    // A failed carry-over does not stop the game from starting.
    ASSERT_TRUE(started) << failure_text(started);
    EXPECT_FALSE(fs::exists(game_dir / "saves/Broken"));
    // The saves folder may or may not have been made. If it is there it must be empty, without a
    // temporary copy under another name.
    if (fs::exists(game_dir / "saves")) {
        EXPECT_EQ(test::names_in(game_dir / "saves"), std::vector<std::string>{});
    }
    // Without the marker the carry-over is not counted as done, so a later launch can try again.
    EXPECT_FALSE(fs::exists(marker()));
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// ---- A cancel while Java downloads ---------------------------------------------------------

constexpr std::string_view jre_package_path = "/jre/OpenJDK21U-jre_x64_linux_hotspot.tar.gz";

// A request that waits, journalled, until the test lets it go (or a minute passes).
class HeldRequest {
public:
    // Runs on the server's side of a request. It reports the arrival, then blocks until `release`
    // or 60 s have passed, and returns the response in both cases. The lock is given up while
    // waiting, so the test can call the other methods.
    test::FakeResponse wait_then(test::FakeResponse response) {
        std::unique_lock lock(mutex_);
        arrived_ = true;
        changed_.notify_all();
        // The predicate is tested before the first wait, so a release that came early lets the
        // request straight through.
        changed_.wait_for(lock, 60s, [&] { return released_; });
        return response;
    }
    bool wait_until_arrived(std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        // True at once if the request came before the call, false when the limit passes without
        // one.
        return changed_.wait_for(lock, limit, [&] { return arrived_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        // Never set back, so later requests are not held and a second call changes nothing; the
        // test and TearDown both call it.
        released_ = true;
        changed_.notify_all();
    }

private:
    // Guards both flags, which the server and the test read and write from different threads.
    std::mutex mutex_;
    std::condition_variable changed_;
    bool arrived_ = false;
    bool released_ = false;
};

// Whether a Java of this major is installed where the search looks first.
bool java_installed_here(std::uint32_t major) {
    std::error_code error;
    for (fs::directory_iterator it("/usr/lib/jvm", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // The signs on both sides keep the number whole: for 21, "java-21-openjdk" and
        // "jdk-21.0.2" match, while "java-17-openjdk" does not.
        if (name.find(fmt::format("-{}-", major)) != std::string::npos ||
            name.find(fmt::format("-{}.", major)) != std::string::npos) {
            return true;
        }
    }
    return false;
}

class JavaDownloadCancel : public LoaderLaunch {
protected:
    void SetUp() override {
        // Asked before the base sets anything up. A Java 21 already on the machine would be used,
        // and the download that the test cancels would not happen.
        if (java_installed_here(21)) GTEST_SKIP() << "Java 21 is installed here";
        LoaderLaunch::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Asking for major 21 with no executable named makes the launch search for that version
        // and, finding none, download it.
        settings::Settings wanted = settings::default_settings();
        wanted.java_major_version = 21;
        wanted.java_executable.reset();
        ASSERT_TRUE(settings::write_settings_file(*app, wanted));
        serve_adoptium();
    }

    void TearDown() override {
        // A test that failed early may have left the request held. Letting it go first keeps the
        // server from waiting on its handler when it shuts down.
        held.release();
        LoaderLaunch::TearDown();
    }

    // Called from within the base's SetUp, before the routes exist. That is enough, since only the
    // server's address is needed here and the server is a member built before SetUp.
    void extra_endpoints(core::http::Endpoints& record) override {
        adoptium.apply_to(record);
        record.adoptium_api = adoptium.origin();
    }

    // The published linux x64 JRE of the newest release, its package on this server and held.
    void serve_adoptium() {
        // The contents do not matter, because the launch is cancelled before they are sent and
        // nothing is unpacked. Only the digest and size below must fit these bytes.
        const std::string package = test::TempDir::read(test::info_zip(temp, "jre.zip", {{"jre/release", "21"}}));
        const auto releases =
            nlohmann::json::parse(loaders::fakes::read_fixture("java_runtime/adoptium/versions/java21.json"));
        nlohmann::json chosen;
        for (const auto& binary : releases.at(0).at("binaries")) {
            // Picks the build that a linux x64 launch needs. Should several match, the last one is
            // kept; with none, `chosen` stays null and the assertion below fails the setup.
            if (binary.at("os") == "linux" && binary.at("architecture") == "x64" && binary.at("image_type") == "jre") {
                chosen = binary;
            }
        }
        ASSERT_FALSE(chosen.is_null()) << "no linux x64 jre in the fixture";
        // The published entry keeps its other fields. Link, checksum and size are replaced
        // together, so that the download comes to this server and agrees with what it sends.
        chosen["package"]["link"] = adoptium.url(jre_package_path);
        chosen["package"]["checksum"] = core::digest_hex(package, "sha256").value();
        chosen["package"]["size"] = package.size();
        const nlohmann::json reply = nlohmann::json::array({{{"binary", chosen}}});
        adoptium.route("GET", "/v3/assets/latest/21/hotspot", test::FakeResponse{.body = reply.dump()});
        // The handler holds its own copy of the package but reaches `held` through `this`, so the
        // fixture must outlive every request.
        adoptium.route("GET", std::string(jre_package_path), [this, package](const test::RecordedRequest&) {
            return held.wait_then(test::FakeResponse{.body = package});
        });
    }

    // Let go before the server goes, whose handler may wait on it.
    HeldRequest held;
    // Declared after `held` and so destroyed before it, as its handler uses that object until the
    // server has stopped.
    test::FakeHttpServer adoptium{test::FakeServerOptions{.https = true, .hosts = {"api.adoptium.ruvo.test"}}};
};

TEST_F(JavaDownloadCancel, StopsWithTheCancelledPayloadAndLeavesNothingHalfDone) {
    auto launching = start_launch(std::nullopt, std::nullopt);
    // The cancel must fall inside the download. Without this wait it could come during an earlier
    // step and the test would prove something else.
    ASSERT_TRUE(held.wait_until_arrived(180s)) << "the Java package was never asked for";
    // The lambda captures nothing, so the coroutine does not depend on the temporary it was made
    // from.
    test::run_on_runtime([]() -> boost::asio::awaitable<bool> {
        co_await cancel_launch_preparation();
        co_return true;
    }());
    // Fetched before the release: with the package still held back, only the cancel can have ended
    // the launch.
    const auto cancelled = outcome_of(launching);
    held.release();

    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().message, "LAUNCH_CANCELLED");
    EXPECT_EQ(cancelled.error().analysis.title, "Start cancelled");
    // Shows that the download was the one the settings asked for, not one chosen from the game's
    // version record.
    EXPECT_TRUE(logged("  Target Java:   21 (from settings)"));
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    // The finished runtime folder must be missing too. A partly filled one would look like an
    // installed Java to the next launch.
    EXPECT_FALSE(fs::exists(app_data / "runtime" / "java-21"));
    // Searches by the main class, which a plain launch names directly, so a game started in spite
    // of the cancel would be listed here with its arguments.
    EXPECT_EQ(processes_with(test::fake_game_main_class, home.string()), std::vector<std::vector<std::string>>{});
    EXPECT_FALSE(MINECRAFT_RUNNING.load());
    EXPECT_FALSE(LAUNCH_IN_PROGRESS.load());
}

}  // namespace
}  // namespace ruvo::launch
