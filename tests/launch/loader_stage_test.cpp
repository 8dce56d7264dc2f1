// The loader stages of a modpack launch against loopback fakes of the Fabric metadata service and
// the Forge and NeoForge repositories, on a launch left as the stages before them leave it.

#include "launch/loader_stage.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/digest.hpp"
#include "core/http/clients.hpp"
#include "launch/loader_client_jar.hpp"
#include "launch/mods_link.hpp"
#include "loaders/basics/maven_path.hpp"
#include "loaders/loader_builds.hpp"
#include "support/forge_installer_fixture.hpp"
#include "support/loader_services_fake.hpp"
#include "support/processor_jars.hpp"
#include "support/recording_app_handle.hpp"
#include "support/runtime_task.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"
#include "versions/records/version.hpp"

namespace ruvo::launch {
namespace {

using nlohmann::ordered_json;

// Drives the Fabric stage, the Forge and NeoForge stage and the placing of the loader's client
// jar, then checks the launch context, the log, the progress events and the files they leave. A
// base fixture holds a temporary folder, the fake services and one launch context; the derived
// fixtures add their routes to the fake server. A test sets up routes and files first, then hands
// a stage to `run`, which waits for its result. The stage changes the shared context and log in
// place, so a test that runs a stage more than once has to reset what its later checks read.
std::string loader_sha1(std::string_view bytes) { return core::digest_hex(bytes, "sha1").value(); }

// An unreadable fixture marks the test as failed but doesn't stop it: the function returns a
// value, which rules out ASSERT here, so an empty record is handed on instead.
versions::VersionDetails vanilla_1_20_1() {
    auto details = versions::read_version_details(loaders::fakes::read_fixture("mojang/versions/1.20.1.json"));
    EXPECT_TRUE(details) << details.error();
    return details.value_or(versions::VersionDetails{});
}

// The order of the members is part of the setup, since they are built from top to bottom.
// `services` has to exist before `endpoints` asks it for its addresses, the folders before `app`,
// and `app` and `log` before `launch`, which is tied to both. `temp` comes from the base class and
// is ready before all of them.
class LoaderStage : public test::TempDirTest {
protected:
    // Puts the vanilla jar where `launch.vanilla_client_jar` points, as if the earlier stages had
    // downloaded it. One Fabric test calls this again for each of its cases, so the steps here
    // must bear being repeated.
    void SetUp() override {
        temp.write("app data/versions/1.20.1/1.20.1.jar", vanilla_jar_bytes);
        std::filesystem::create_directories(mods_dir);
    }

    // Joins the text and the number of each progress event in the order sent, as in "Resolving
    // Fabric Loader... 0.045", and drops events of other names. The number is read as a float so
    // that fmt prints the shortest text for that float; a float widened to double could show a
    // long tail of digits.
    std::vector<std::string> progress_messages() const {
        std::vector<std::string> messages;
        for (const auto& event : app.events()) {
            if (event.name != "launch:progress") continue;
            const auto payload = nlohmann::json::parse(event.payload_json);
            messages.push_back(fmt::format("{} {}", payload["message"].get<std::string>(),
                                           payload["progress"].get<float>()));
        }
        return messages;
    }
    // Compares whole lines, so the leading spaces and the padding after a label count too.
    bool logged(std::string_view line) const { return std::ranges::find(log, line) != log.end(); }

    // Hands the stage the fixture's own context, so what the stage writes there can be checked
    // after the return. The coroutine does nothing until the runtime starts it.
    Result<void> run(std::function<boost::asio::awaitable<Result<void>>(LaunchContext&)> stage) {
        return test::run_on_runtime(stage(launch));
    }

    // Its 18 bytes are no real archive. The length matters, though: the tests of the loader's
    // client jar compare files of this length with shorter ones.
    const std::string vanilla_jar_bytes = "vanilla client jar";
    // Code that looks up its folders through these variables lands in the temporary folder and not
    // in the home of whoever runs the tests.
    test::ScopedEnvSet env{{"APPDATA", temp.path().c_str()}, {"HOME", temp.path().c_str()}};
    loaders::fakes::LoaderServices services;
    // Closing comes first and the fakes are entered after it; the other way round the fakes would
    // be closed as well. A service without a fake thus fails at once, and no test depends on the
    // network.
    test::ScopedEndpoints endpoints{[this](core::http::Endpoints& e) {
        test::close_every_endpoint(e);
        services.apply_to(e);
    }};
    // The space in the name makes each path below it a check that paths with spaces work.
    std::filesystem::path app_data = temp / "app data";
    std::filesystem::path game_dir = temp / "game";
    std::filesystem::path mods_dir = game_dir / "cloud-mods" / "pack";
    test::RecordingAppHandle app{app_data};
    std::vector<std::string> log;
    // `classpath_client_jar`, `game_folder` and `argument_mods_folder` start with the plain game's
    // values. A test can therefore tell a stage that changed them from one that left them alone.
    // The loader is Fabric until a test or a derived fixture sets another.
    LaunchContext launch{
        .app = app,
        .log = log,
        .client = core::http::shared_http_client(),
        .stop = {},
        .version_id = "1.20.1",
        .mods_dir = mods_dir.string(),
        .loader = loaders::ModLoader::fabric,
        .folders = launch_folders(app_data, game_dir, game_dir / "ruvo", "1.20.1"),
        .version = vanilla_1_20_1(),
        .required_java_major = 17,
        .vanilla_client_jar = app_data / "versions/1.20.1/1.20.1.jar",
        .classpath_client_jar = app_data / "versions/1.20.1/1.20.1.jar",
        .game_folder = game_dir,
        .argument_mods_folder = mods_dir.string(),
    };
};

// ---- Fabric -------------------------------------------------------------------------------

constexpr std::string_view stage_fabric_list_path = "/v2/versions/loader/1.20.1";
// The version in this path has to be the one the stage picks from the served list, and the same as
// in the name of the fixture that `serve_profile` reads.
constexpr std::string_view fabric_profile_path = "/v2/versions/loader/1.20.1/0.19.3/profile/json";

// Each name gives different bytes, so a library saved under another one's path shows up when the
// file is read back.
std::string fabric_jar_bytes(std::string_view name) { return fmt::format("jar of {}", name); }

class FabricStage : public LoaderStage {
protected:
    // A route set later for the same path replaces the earlier one. Tests use this to swap a good
    // answer for a bad one, and a further call of this method brings the good ones back.
    void SetUp() override {
        LoaderStage::SetUp();
        services.server.route("GET", std::string(stage_fabric_list_path),
                              test::FakeResponse{.body = loaders::fakes::fabric_loader_list_body()});
        serve_profile();
    }

    // The profile of the published loader: its client main class and libraries, fetched from the fake maven.
    void serve_profile() {
        const auto published = nlohmann::json::parse(loaders::fakes::read_fixture("fabric/loader-installer-json/0.19.3.json"));
        main_class = published["mainClass"]["client"];
        // Assigned and not appended, so a repeated SetUp starts the list afresh. The positions
        // matter to the tests: 0 is the loader, 1 the intermediary, and from 2 on come the
        // published common libraries.
        library_names = {"net.fabricmc:fabric-loader:0.19.3", "net.fabricmc:intermediary:1.20.1"};
        for (const auto& library : published["libraries"]["common"]) library_names.push_back(library["name"]);
        auto libraries = ordered_json::array();
        for (const auto& name : library_names) {
            // The profile gives only the root of the repository; the rest of the address follows
            // from the name. For example, `net.fabricmc:intermediary:1.20.1` is served at
            // `/maven/net/fabricmc/intermediary/1.20.1/intermediary-1.20.1.jar`.
            libraries.push_back({{"name", name}, {"url", services.server.origin() + "/maven/"}});
            const std::string path = "/maven/" + loaders::maven_path(name).value();
            services.server.route("GET", path, test::FakeResponse{.body = fabric_jar_bytes(name)});
            // The checksum is taken from the same bytes the jar route serves, so a download
            // checked against it passes.
            services.server.route("GET", path + ".sha1", test::FakeResponse{.body = loader_sha1(fabric_jar_bytes(name))});
        }
        const ordered_json profile = {{"id", "fabric-loader-0.19.3-1.20.1"},
                                      {"inheritsFrom", "1.20.1"},
                                      {"mainClass", main_class},
                                      {"libraries", libraries}};
        services.server.route("GET", std::string(fabric_profile_path), test::FakeResponse{.body = profile.dump()});
    }

    // The place where the stage must put a library: the Maven path below the launch's libraries
    // folder.
    std::filesystem::path library_file(std::string_view name) const {
        return launch.folders.libraries / loaders::maven_path(name).value();
    }

    // Filled from the published fixture by `serve_profile`, so it is empty until SetUp has run.
    std::string main_class;
    std::vector<std::string> library_names;
};

// The mods folder made by SetUp is removed first, so that finding it afterwards proves the stage
// creates it.
TEST_F(FabricStage, InstallsTheLoaderAndKeepsTheModsFolderForTheArguments) {
    std::filesystem::remove_all(mods_dir);
    // One library already in place is kept as it is; an empty one is fetched again.
    temp.write("app data/libraries/" + loaders::maven_path(library_names[0]).value(), "kept");
    temp.write("app data/libraries/" + loaders::maven_path(library_names[1]).value(), "");

    const auto done = run(run_fabric_stage);
    ASSERT_TRUE(done) << done.error();

    EXPECT_EQ(launch.version.main_class, "net.fabricmc.loader.impl.launch.knot.KnotClient");
    EXPECT_EQ(launch.version.main_class, main_class);
    EXPECT_EQ(launch.argument_mods_folder, mods_dir.string());
    EXPECT_TRUE(std::filesystem::is_directory(mods_dir));
    // The size has to stop the test when it is wrong, because the loop below reads both lists by
    // the same index.
    ASSERT_EQ(launch.fabric_libraries.size(), library_names.size());
    for (std::size_t i = 0; i < library_names.size(); ++i) {
        EXPECT_EQ(launch.fabric_libraries[i].path, library_file(library_names[i]));
        EXPECT_EQ(launch.fabric_libraries[i].name, library_names[i]);
    }
    EXPECT_EQ(test::TempDir::read(library_file(library_names[0])), "kept");
    // The file's content, "kept", doesn't match the served checksum, and still nothing is
    // requested. A library that is present and not empty is thus taken as it is, without a check
    // of its hash.
    EXPECT_EQ(services.requests_to("/maven/" + loaders::maven_path(library_names[0]).value()), 0U);
    EXPECT_EQ(test::TempDir::read(library_file(library_names[1])), fabric_jar_bytes(library_names[1]));
    // Fabric runs on the vanilla jar and in the plain game folder; only the Forge stage moves
    // these two.
    EXPECT_EQ(launch.classpath_client_jar, launch.vanilla_client_jar);
    EXPECT_EQ(launch.game_folder, game_dir);

    // The whole log is compared, so an extra line or a changed order fails the test too. The empty
    // first line sets the block apart from what an earlier stage logged.
    const std::vector<std::string> expected_log{
        "",
        stage_header(stage_headers::fabric, stage_headers::fabric_run),
        "  Loader version: 0.19.3",
        "  Main class:  net.fabricmc.loader.impl.launch.knot.KnotClient",
        fmt::format("  Extra libs:  {}", library_names.size()),
        "  Mods folder: " + mods_dir.string(),
    };
    EXPECT_EQ(log, expected_log);
    EXPECT_EQ(progress_messages(), (std::vector<std::string>{"Resolving Fabric Loader... 0.045",
                                                             "Downloading Fabric Loader libraries... 0.05"}));
}

// An empty list is a valid answer saying that no loader exists for this version, so the stage
// succeeds. This differs from a service that fails, which must end the launch.
TEST_F(FabricStage, AnEmptyLoaderListLaunchesPlainAndNamesTheSkippedFabricMods) {
    services.server.route("GET", std::string(stage_fabric_list_path), test::FakeResponse{.body = "[]"});
    // Only two of these jars may be named in the log. `forgemod.jar` carries no Fabric or Quilt
    // entry, and `upper.JAR` is passed over because of its extension in capitals, although it
    // holds `fabric.mod.json`.
    const std::pair<const char*, const char*> jars[] = {{"sodium.jar", "fabric.mod.json"},
                                                        {"quilted.jar", "quilt.mod.json"},
                                                        {"forgemod.jar", "META-INF/mods.toml"},
                                                        {"upper.JAR", "fabric.mod.json"}};
    for (const auto& [jar, entry] : jars) {
        std::filesystem::rename(test::info_zip(temp, jar, {{entry, "{}"}}), mods_dir / jar);
    }
    // A jar that can't be opened must neither be named nor make the stage fail.
    temp.write("game/cloud-mods/pack/broken.jar", "not a zip");
    const auto version_before = launch.version;

    const auto done = run(run_fabric_stage);
    ASSERT_TRUE(done) << done.error();

    // Without the loader the arguments must not carry the mods folder, so the value set by the
    // fixture has to be cleared.
    EXPECT_EQ(launch.argument_mods_folder, std::nullopt);
    EXPECT_EQ(launch.version, version_before);
    EXPECT_TRUE(launch.fabric_libraries.empty());
    // The skipped jars come sorted by name: quilted.jar stands before sodium.jar, although it was
    // put into the folder after it.
    const std::vector<std::string> expected_log{
        "",
        stage_header(stage_headers::fabric, stage_headers::fabric_run),
        "  Fabric is not available for Minecraft 1.20.1. Launching without Fabric loader.",
        "  Fabric mods will be skipped; other mods (e.g. Forge) may still run if the version supports them.",
        "  Skipped Fabric mod: quilted.jar",
        "  Skipped Fabric mod: sodium.jar",
    };
    EXPECT_EQ(log, expected_log);
    EXPECT_TRUE(progress_messages().empty());
    EXPECT_EQ(services.requests_to(fabric_profile_path), 0U);
    EXPECT_EQ(test::names_in(mods_dir).size(), 5U);  // nothing moved or deleted
}

// An outage or a broken answer is no reason to start the modpack without its loader.
TEST_F(FabricStage, AServiceThatFailsEndsTheLaunchWithItsReason) {
    struct Case {
        const char* label;
        std::string path;  // answered with `response`; empty: the service is offline
        test::FakeResponse response;
        std::string error;  // the whole text, or its start when `prefix`
        bool prefix = false;
    };
    // The first of the common libraries, so the loader and the intermediary before it in the list
    // are still served.
    const std::string missing_library = "/maven/" + loaders::maven_path(library_names[2]).value();
    const Case cases[] = {
        {"list 503", std::string(stage_fabric_list_path), {.status = 503},
         "Fabric Loader: Fabric Meta antwortete mit HTTP 503 Service Unavailable für Minecraft 1.20.1"},
        {"list 404", std::string(stage_fabric_list_path), {.status = 404, .body = "[]"},
         "Fabric Loader: Fabric Meta antwortete mit HTTP 404 Not Found für Minecraft 1.20.1"},
        {"list unreadable", std::string(stage_fabric_list_path), {.body = "<html>"},
         "Fabric Loader: Invalid response from the Fabric servers: ", true},
        {"service offline", "", {}, "Fabric Loader: Fabric servers are unreachable: ", true},
        {"profile 500", std::string(fabric_profile_path), {.status = 500},
         "Fabric profile: Fabric profile request failed (HTTP 500 Internal Server Error)."},
        {"profile unreadable", std::string(fabric_profile_path), {.body = "{}"},
         "Fabric profile: Invalid Fabric profile: missing field `mainClass`", true},
        {"library missing", missing_library, {.status = 404}, "Fabric libraries: ", true},
    };
    // These are the fixture's fake addresses, not the real ones. The offline case changes a copy
    // of them and puts these back after its run.
    const auto endpoints_before = core::http::endpoints();
    const auto version_before = launch.version;
    for (const auto& c : cases) {
        // Restores the routes that the case before replaced; without it the 503 for the list would
        // still be served when the profile cases run. Files on disk are not removed. That does no
        // harm here, as the cases ahead of "library missing" end before any library is fetched.
        SetUp();
        if (c.path.empty()) {
            auto offline = endpoints_before;
            loaders::fakes::point_at_closed_port(offline);
            core::http::set_endpoints(std::move(offline));
        } else {
            services.server.route("GET", c.path, c.response);
        }
        // The context and the log are shared by the cases, so both are put back before each run.
        launch.argument_mods_folder = mods_dir.string();
        log.clear();
        const auto done = run(run_fabric_stage);
        // Comes before the checks because a failing ASSERT leaves the test at once and would skip
        // it.
        core::http::set_endpoints(endpoints_before);
        ASSERT_FALSE(done) << c.label;
        if (c.prefix) {
            EXPECT_TRUE(done.error().starts_with(c.error)) << c.label << ": " << done.error();
        } else {
            EXPECT_EQ(done.error(), c.error) << c.label;
        }
        // The words "not available" belong to the plain launch without a loader. Finding them here
        // would mean that a failing service was taken for an empty list.
        EXPECT_FALSE(std::ranges::any_of(log, [](const std::string& line) { return line.find("not available") != std::string::npos; }))
            << c.label;
        // Holds for "library missing" as well, where the profile had already been read: the
        // version record may change only once the libraries are in place.
        EXPECT_EQ(launch.version, version_before) << c.label;
    }
}

// A plain file stands where a parent folder is needed, so making the mods folder fails with
// ENOTDIR. The stage passes the system's text on without a prefix of its own.
TEST_F(FabricStage, AModsFolderThatCantBeMadeEndsWithTheSystemsText) {
    temp.write("game/cloud-mods/file", "");
    launch.mods_dir = (game_dir / "cloud-mods/file/pack").string();
    const auto done = run(run_fabric_stage);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), os_error_text(ENOTDIR));
}

// ---- Forge and NeoForge -------------------------------------------------------------------

// One Forge or NeoForge build as the stage finds it and the fake repository serves it.
struct ForgeCase {
    loaders::ModLoader loader;
    std::string build;         // as the listing gives it
    std::string installer;     // the installer's path on the fake repository
    std::string listing;       // the listing the lookup must ask
    std::string other_listing; // one it must not ask
};

// The build already includes the Minecraft version, and the installer's path repeats it in the
// folder and in the file name.
const ForgeCase forge_case{loaders::ModLoader::forge, "1.20.1-47.2.0",
                           "/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar",
                           std::string(loaders::fakes::promotions_path), std::string(loaders::fakes::neoforge_list_path)};
// For 1.20.1 the NeoForge build is found through the legacy listing, and its installer lies under
// the artifact name `forge`. The current NeoForge listing must not be asked for this version.
const ForgeCase neoforge_case{loaders::ModLoader::neoforge, "1.20.1-47.1.106",
                              "/releases/net/neoforged/forge/1.20.1-47.1.106/forge-1.20.1-47.1.106-installer.jar",
                              std::string(loaders::fakes::neoforge_legacy_list_path),
                              std::string(loaders::fakes::neoforge_list_path)};

// One relative path for three uses: the route on the fake repository, the artifact's path in the
// installed record and the file below the libraries folder.
constexpr std::string_view loader_library_path = "net/test/loader-core/1.0/loader-core-1.0.jar";
const std::string loader_library_bytes = "loader core jar";

// Each TEST_P below runs once for Forge and once for NeoForge, with the loader taken from the
// parameter.
class ForgeStage : public LoaderStage, public ::testing::WithParamInterface<ForgeCase> {
protected:
    void SetUp() override {
        LoaderStage::SetUp();
        // Skipping in SetUp also keeps the test's body from running. The check comes before the
        // loader and the route are set, since neither is needed then.
        if (!loaders::testing_jars::have_java17()) GTEST_SKIP() << "no Java 17 JDK";
        launch.loader = GetParam().loader;
        services.server.route("GET", "/maven/" + std::string(loader_library_path),
                              test::FakeResponse{.body = loader_library_bytes});
    }

    // Holds the loader's id, so the two parameters install under different names. It reads
    // `launch.loader`, which must be set before the call.
    std::string installed_id() const { return "1.20.1-" + std::string(loaders::mod_loader_id(launch.loader)) + "-test"; }

    // The installed record adds one library from the repository and the loader's own arguments.
    std::string installer_bytes() {
        // Hash and size are computed from the bytes that the route in SetUp serves, so the
        // download agrees with the record.
        const ordered_json artifact = {{"path", loader_library_path},
                                       {"url", services.server.url("/maven/" + std::string(loader_library_path))},
                                       {"sha1", loader_sha1(loader_library_bytes)},
                                       {"size", loader_library_bytes.size()}};
        const test::ForgeInstallerSpec spec{
            .installed_id = installed_id(),
            .main_class = "cpw.mods.bootstraplauncher.BootstrapLauncher",
            .libraries = ordered_json::array({{{"name", "net.test:loader-core:1.0"}, {"downloads", {{"artifact", artifact}}}}}),
            .arguments = {{"game", {"--launchTarget", "forgeclient"}}, {"jvm", {"-DignoreList=loader-core", "-Dloader=yes"}}}};
        // The counter gives each installer made within a test its own file name: installer-1.jar,
        // then installer-2.jar.
        return test::TempDir::read(test::synthetic_forge_installer(temp, "installer-" + std::to_string(++made) + ".jar", spec));
    }

    void serve_installer(const std::string& path) {
        // The installer is built once and both routes use that result. Building it a second time
        // for the checksum could give other bytes, for instance through the times stored in a zip.
        const auto bytes = installer_bytes();
        services.server.route("GET", path, test::FakeResponse{.body = bytes});
        services.server.route("GET", path + ".sha1", test::FakeResponse{.body = loader_sha1(bytes)});
    }

    std::filesystem::path cache_file() const {
        return loaders::cached_build_path(app_data / "loaders", launch.loader, "1.20.1");
    }

    int made = 0;
};

// The loader's id becomes the end of the test's name, so a failure shows which loader it belongs
// to. GoogleTest accepts only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Loaders, ForgeStage, ::testing::Values(forge_case, neoforge_case),
                         [](const ::testing::TestParamInfo<ForgeCase>& case_info) {
                             return std::string(loaders::mod_loader_id(case_info.param.loader));
                         });

TEST_P(ForgeStage, InstallsTheBuildAndRunsTheGameFromItsInstanceFolder) {
    serve_installer(GetParam().installer);
    const std::string name(loaders::mod_loader_display_name(launch.loader));

    const auto done = run(run_forge_stage);
    ASSERT_TRUE(done) << done.error();

    // One request to the right listing and none to the other shows that the lookup chose its
    // source before asking, and didn't try both.
    EXPECT_EQ(services.requests_to(GetParam().listing), 1U);
    EXPECT_EQ(services.requests_to(GetParam().other_listing), 0U);
    // The text is compared byte for byte, so the order of the keys and the lack of spaces count.
    // The next test writes the same form by hand as its cache.
    EXPECT_EQ(test::TempDir::read(cache_file()),
              fmt::format(R"({{"maven_version":"{}","installer_url":"{}"}})", GetParam().build,
                          services.server.url(GetParam().installer)));

    ASSERT_TRUE(launch.java);
    EXPECT_EQ(launch.java->major, 17U);
    EXPECT_EQ(launch.version.id, installed_id());
    EXPECT_EQ(launch.version.main_class, "cpw.mods.bootstraplauncher.BootstrapLauncher");
    // The loader's library has to stand first, ahead of those the vanilla record brings along.
    EXPECT_EQ(launch.version.libraries.front().name, "net.test:loader-core:1.0");
    EXPECT_EQ(launch.loader_jvm_entries, (std::vector<ordered_json>{"-DignoreList=loader-core", "-Dloader=yes"}));
    EXPECT_EQ(test::TempDir::read(app_data / "libraries" / loader_library_path), loader_library_bytes);
    EXPECT_EQ(test::TempDir::read(app_data / "libraries" / test::forge_patched_library_path),
              test::forge_patched_library_bytes);

    const auto loader_jar = loader_client_jar_path(app_data, installed_id());
    EXPECT_EQ(launch.classpath_client_jar, loader_jar);
    EXPECT_EQ(test::TempDir::read(loader_jar), vanilla_jar_bytes);
    EXPECT_TRUE(std::filesystem::equivalent(loader_jar, launch.vanilla_client_jar));  // a hard link, no copy

    // The game now runs from the loader's own folder and the mods folder is dropped from the
    // arguments, where Fabric keeps it. The log still names the mods folder.
    EXPECT_EQ(launch.game_folder, loader_instance_dir(game_dir, launch.loader));
    EXPECT_EQ(launch.argument_mods_folder, std::nullopt);

    // Only the first event is fixed here; the installation may send more after it.
    EXPECT_EQ(progress_messages().front(), fmt::format("Resolving {}... 0.07", name));
    // Searched for and not expected at the start, because other lines may come before the loader's
    // block.
    const auto header = std::ranges::find(log, stage_header(fmt::format("[{}] Loader", name), stage_headers::forge_run));
    ASSERT_NE(header, log.end());
    EXPECT_TRUE(header != log.begin() && (header - 1)->empty());
    const auto build_line = std::ranges::find(log, "  Build:       " + GetParam().build);
    const auto profile_line = std::ranges::find(log, "  Profile:     " + installed_id());
    ASSERT_NE(build_line, log.end());
    ASSERT_NE(profile_line, log.end());
    EXPECT_LT(build_line, profile_line);
    // Taking everything from the profile line to the end also proves that nothing is logged after
    // the mods folder.
    const std::vector<std::string> tail(profile_line, log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "  Profile:     " + installed_id(),
                        "  Main class:  cpw.mods.bootstraplauncher.BootstrapLauncher",
                        "  Game folder: " + loader_instance_dir(game_dir, launch.loader).string(),
                        "  Mods folder: " + mods_dir.string(),
                    }));
    // The installer's own lines, in their order, right before the profile.
    ASSERT_GE(profile_line - build_line, 4);
    // The distance checked above leaves room for three lines between build and profile. With the
    // build at index 5 and the profile at 9, for example, this range is 6 to 8; a smaller distance
    // would pull the build line in.
    EXPECT_EQ(std::vector<std::string>(profile_line - 3, profile_line),
              (std::vector<std::string>{"  Downloading " + name + " installer\u2026",
                                        "  Downloading " + name + " libraries\u2026",
                                        "  Patching Minecraft for " + name + " (1/1)\u2026"}));
}

// The installer stays reachable in both runs and only the listing fails. The first run proves that
// the error comes through when there is no cache, the second that the cached build is enough to
// install.
TEST_P(ForgeStage, TheCachedBuildStandsInWhileTheListingIsDown) {
    serve_installer(GetParam().installer);
    services.server.route("GET", GetParam().listing, test::FakeResponse{.status = 503});

    const auto without_cache = run(run_forge_stage);
    ASSERT_FALSE(without_cache);
    const std::string name(loaders::mod_loader_display_name(launch.loader));
    EXPECT_EQ(without_cache.error(), fmt::format("{} versions could not be loaded: {}: 503 Service Unavailable", name,
                                                 services.server.url(GetParam().listing)));
    EXPECT_FALSE(std::filesystem::exists(cache_file()));

    temp.write("app data/loaders/" + cache_file().filename().string(),
               fmt::format(R"({{"maven_version":"{}","installer_url":"{}"}})", GetParam().build,
                           services.server.url(GetParam().installer)));
    // Clears the lines of the failed run, so the build line looked for below can only come from
    // the second one.
    log.clear();
    const auto with_cache = run(run_forge_stage);
    ASSERT_TRUE(with_cache) << with_cache.error();
    EXPECT_TRUE(logged("  Build:       " + GetParam().build));
    EXPECT_EQ(launch.version.id, installed_id());
}

// The checksum fits the broken bytes on purpose. The download is therefore accepted, and the
// failure comes from opening the installer.
TEST_P(ForgeStage, AFailedInstallationEndsTheLaunchWithItsStep) {
    services.server.route("GET", GetParam().installer, test::FakeResponse{.body = "not a zip archive"});
    services.server.route("GET", GetParam().installer + ".sha1", test::FakeResponse{.body = loader_sha1("not a zip archive")});
    const std::string name(loaders::mod_loader_display_name(launch.loader));
    const auto version_before = launch.version;

    const auto done = run(run_forge_stage);
    ASSERT_FALSE(done);
    EXPECT_TRUE(done.error().starts_with(fmt::format("{} installation failed: {} installer is damaged: ", name, name)))
        << done.error();
    // A failed installation must leave the context as it was; a half-changed one would mix the
    // loader's values with the plain game's.
    EXPECT_EQ(launch.version, version_before);
    EXPECT_EQ(launch.classpath_client_jar, launch.vanilla_client_jar);
    EXPECT_EQ(launch.game_folder, game_dir);
}

// The installation itself can succeed here. What fails is the folder of the instance, because a
// file blocks the way to it, and `game_folder` must then keep its old value.
TEST_P(ForgeStage, AGameFolderThatCantBePreparedEndsTheLaunch) {
    serve_installer(GetParam().installer);
    temp.write("game/ruvo", "a file where the launcher data folder belongs");
    const std::string name(loaders::mod_loader_display_name(launch.loader));

    const auto done = run(run_forge_stage);
    ASSERT_FALSE(done);
    EXPECT_TRUE(done.error().starts_with(name + " game folder: ")) << done.error();
    EXPECT_EQ(launch.game_folder, game_dir);
}

// No build: the texts that end the launch before Java is looked for.
TEST_F(LoaderStage, AVersionWithoutABuildIsNotAvailableForTheLoader) {
    // These cases use the base fixture and so run without a JDK as well. `requests` is the number
    // of calls one case may add: a single one is the listing, which leaves none for an installer.
    struct Case {
        loaders::ModLoader loader;
        std::string version_id;
        std::size_t requests;
    };
    const Case cases[] = {
        {loaders::ModLoader::neoforge, "not-a-version", 0},  // no build prefix: nothing is asked
        {loaders::ModLoader::neoforge, "1.19.2", 1},
        {loaders::ModLoader::forge, "1.7.10", 1},
    };
    for (const auto& c : cases) {
        // The counter runs on over all cases, so only the difference belongs to this one.
        const auto before = services.request_count();
        launch.loader = c.loader;
        launch.version_id = c.version_id;
        const auto done = run(run_forge_stage);
        ASSERT_FALSE(done) << c.version_id;
        EXPECT_EQ(done.error(), fmt::format("{} is not available for Minecraft {}. Pick another Minecraft version or "
                                            "switch the modpack to Fabric.",
                                            loaders::mod_loader_display_name(c.loader), c.version_id));
        EXPECT_EQ(services.request_count() - before, c.requests) << c.version_id;
        EXPECT_FALSE(launch.java) << c.version_id;
    }
}

// ---- The loader's client jar --------------------------------------------------------------

TEST_F(LoaderStage, TheLoaderJarIsKeptAtTheVanillaLengthAndReplacedOtherwise) {
    // Length alone decides. Eighteen times `x` is kept although the content differs from the
    // vanilla jar, while the five bytes of "stale" and an empty file are replaced.
    struct Case {
        const char* label;
        std::optional<std::string> present;  // the loader jar before; none: no file
        std::string after;
    };
    const Case cases[] = {
        {"missing", std::nullopt, vanilla_jar_bytes},
        {"same length", std::string(vanilla_jar_bytes.size(), 'x'), std::string(vanilla_jar_bytes.size(), 'x')},
        {"other length", "stale", vanilla_jar_bytes},
        {"empty", "", vanilla_jar_bytes},
    };
    for (const auto& c : cases) {
        const auto jar = loader_client_jar_path(app_data, "1.20.1-forge-47.2.0");
        // Removes what the case before left, or "missing" would be the only case with a known
        // start. Where the jar was a hard link, this deletes just the one name and the vanilla jar
        // stays.
        std::filesystem::remove_all(jar.parent_path());
        if (c.present) temp.write("app data/versions/1.20.1-forge-47.2.0/1.20.1-forge-47.2.0.jar", *c.present);
        const auto placed = place_loader_client_jar(app_data, "1.20.1-forge-47.2.0", launch.vanilla_client_jar);
        ASSERT_TRUE(placed) << c.label << ": " << placed.error();
        EXPECT_EQ(*placed, jar) << c.label;
        EXPECT_EQ(test::TempDir::read(jar), c.after) << c.label;
    }
    // The loader's jar can share its data with the vanilla jar, so a replacement written through
    // the link would damage both.
    EXPECT_EQ(test::TempDir::read(launch.vanilla_client_jar), vanilla_jar_bytes);
}

TEST_F(LoaderStage, TheLoaderJarIsCopiedWhereNoHardLinkCanBeMade) {
    // A vanilla jar on another file system can't be linked to.
    const std::filesystem::path shm = "/dev/shm";
    struct stat here {}, there {};
    // Different device numbers mean different file systems, and a hard link can't reach across
    // them. If /dev/shm is absent or on the same one, the copy can't be provoked and the test is
    // skipped.
    if (::stat(temp.path().c_str(), &here) != 0 || ::stat(shm.c_str(), &there) != 0 || here.st_dev == there.st_dev) {
        GTEST_SKIP() << "no second file system";
    }
    // The process id keeps test runs going on at the same time out of each other's folder, which
    // lies outside the temporary one.
    const auto folder = shm / fmt::format("ruvo-loader-jar-{}", ::getpid());
    std::filesystem::create_directories(folder);
    const auto vanilla = folder / "1.20.1.jar";
    // The stream is a temporary and closes at the end of this statement, so the bytes are in the
    // file before it is copied.
    std::ofstream(vanilla, std::ios::binary) << vanilla_jar_bytes;

    const auto placed = place_loader_client_jar(app_data, "1.20.1-forge-47.2.0", vanilla);
    // Done ahead of the ASSERT so that a failure leaves nothing behind in /dev/shm. It also shows
    // that the placed jar doesn't need its source any more.
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(placed) << placed.error();
    EXPECT_EQ(test::TempDir::read(*placed), vanilla_jar_bytes);
    // A count of one means the file shares its data with no other name, as a copy should.
    EXPECT_EQ(std::filesystem::hard_link_count(*placed), 1U);
}

// With no source there is nothing to link or copy, and the caller gets the bare ENOENT text.
TEST_F(LoaderStage, AMissingVanillaJarEndsWithTheSystemsText) {
    const auto missing = place_loader_client_jar(app_data, "x", app_data / "versions/none/none.jar");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), os_error_text(ENOENT));
}

}  // namespace
}  // namespace ruvo::launch
