// Server software through ruvo-call on a server from local_server_install, every provider a
// loopback fake on its configured host: each of the five and vanilla again, each then started
// in-process until it runs.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/digest.hpp"
#include "hosting/local_hosting_state.hpp"
#include "ruvo_call_child.hpp"
#include "server/admin/server_start.hpp"
#include "server/config/server_config.hpp"
#include "server/software/software_install.hpp"
#include "server/state/server_control.hpp"
#include "server_state_reads.hpp"
#include "software_installer_fixture.hpp"
#include "support/fake_game.hpp"
#include "support/fake_http_server.hpp"
#include "support/fake_mojang_services.hpp"
#include "support/fake_server.hpp"
#include "support/peers/game_peers.hpp"
#include "support/recording_app_handle.hpp"
#include "support/result_text.hpp"
#include "support/runtime_task.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::server::software {
namespace {

namespace fs = std::filesystem;
using OrderedJson = nlohmann::ordered_json;
using test::FakeHttpServer;
using test::FakeResponse;

// Installs and changes server software in two ways: through the ruvo-call child process, judged by
// its exit code, its output and the folder it leaves, and through a direct call in this process,
// where the console lines can be read too. SoftwareHosts answers with the build lists, metadata
// and JARs the loaders ask for; one fixture hands its addresses to the child in a JSON file, the
// other sets them for this process. The long test applies its changes one after another to the
// same server folder, so runtime folders pile up there and are counted.
std::vector<std::string> call_entries_starting(const fs::path& dir, std::string_view prefix) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const auto name = entry.path().filename().string();
        if (name.starts_with(prefix)) names.push_back(name);
    }
    // A directory is listed in no fixed order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

// Every provider of server software on its own host, serving software that runs as a server.
struct SoftwareHosts {
    // The fakes are members with initializers, so they already exist when this body asks them for
    // a URL, although they are declared further down.
    explicit SoftwareHosts(const test::TempDir& temp) {
        const auto server_jar = test::TempDir::read(test::fake_server_jar());
        // The sha256 is computed from the very bytes served as paper-7.jar, so the two agree
        // whatever the fake JAR holds.
        const OrderedJson paper_build = {
            {"id", 7},
            {"channel", "STABLE"},
            {"downloads",
             {{"server:default", {{"url", paper_files.url("/paper-7.jar")}, {"checksums", {{"sha256", *core::digest_hex(server_jar, "sha256")}}}}}}}};
        // Two builds, so that both channels exist. Build 9 has the higher number but is a beta
        // without downloads; an install that does not allow betas has to settle on 7.
        paper_api.route("GET", "/v3/projects/paper/versions/1.20.1/builds",
                        FakeResponse{.body = OrderedJson::array({paper_build, {{"id", 9}, {"channel", "BETA"}}}).dump()});
        paper_files.route("GET", "/paper-7.jar", FakeResponse{.body = server_jar});

        // The versions in the two lists make up the path of the third route: loader 0.16.0 and
        // installer 1.0.1 give /1.20.1/0.16.0/1.0.1/server/jar. Choosing other versions would lead
        // to a path that is not served here.
        fabric_meta.route("GET", "/v2/versions/loader/1.20.1",
                          FakeResponse{.body = R"([{"loader":{"version":"0.16.0","stable":true}}])"});
        fabric_meta.route("GET", "/v2/versions/installer", FakeResponse{.body = R"([{"version":"1.0.1","stable":true}])"});
        fabric_meta.route("GET", "/v2/versions/loader/1.20.1/0.16.0/1.0.1/server/jar", FakeResponse{.body = server_jar});

        // The recommended 47.2.0 is joined to the Minecraft version, and 1.20.1-47.2.0 then
        // appears both as folder and in the file name of the installer.
        forge_files.route("GET", "/net/minecraftforge/forge/promotions_slim.json",
                          FakeResponse{.body = R"({"promos":{"1.20.1-recommended":"47.2.0"}})"});
        serve_installer(forge_maven, "/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar",
                        test::fake_installer_jar(temp, {}));
        // The list is built to catch a wrong choice for Minecraft 1.20.1. 20.1.10 is newer than
        // 20.1.9 although it sorts before it as text, 20.1.11-beta is a beta, and 21.1.3 belongs
        // to another Minecraft version. An installer is served for 20.1.10 alone.
        neoforge_maven.route("GET", "/releases/net/neoforged/neoforge/maven-metadata.xml",
                             FakeResponse{.body = "<versions><version>20.1.9</version><version>20.1.10</version>"
                                                  "<version>20.1.11-beta</version><version>21.1.3</version></versions>"});
        serve_installer(neoforge_maven, "/releases/net/neoforged/neoforge/20.1.10/neoforge-20.1.10-installer.jar",
                        test::fake_installer_jar(temp, {.profile_fixture = std::string(test::neoforge_profile_fixture),
                                                        .minecraft = "1.20.1",
                                                        .library = "libraries/net/neoforged/neoforge/20.1.10"}));
    }
    // Sets the JAR and its checksum together, so they cannot drift apart. It is static and also
    // used later to put a failing installer at a path already served.
    static void serve_installer(FakeHttpServer& maven, const std::string& path, const std::string& jar) {
        maven.route("GET", path, FakeResponse{.body = jar});
        maven.route("GET", path + ".sha1", FakeResponse{.body = *core::digest_hex(jar, "sha1")});
    }
    // The loop treats the fakes alike; the assignments after it settle which provider each one
    // plays. A new provider needs an entry in both, and in the list of keys SetUp writes for the
    // child.
    void apply_to(core::http::Endpoints& e) const {
        for (const auto* fake : {&paper_api, &paper_files, &fabric_meta, &forge_files, &forge_maven, &neoforge_maven}) {
            fake->apply_to(e);
        }
        e.paper_api = paper_api.origin();
        e.paper_files = paper_files.origin();
        e.fabric_meta = fabric_meta.origin();
        e.forge_files = forge_files.origin();
        e.forge_maven = forge_maven.origin();
        e.neoforge_maven = neoforge_maven.origin();
    }

    FakeHttpServer paper_api{{.https = true, .hosts = {"fill.papermc.io"}, .default_port = true}};
    FakeHttpServer paper_files{{.https = true, .hosts = {"fill-data.papermc.io"}, .default_port = true}};
    FakeHttpServer fabric_meta{{.https = true, .hosts = {"meta.fabricmc.net"}, .default_port = true}};
    FakeHttpServer forge_files{{.https = true, .hosts = {"files.minecraftforge.net"}, .default_port = true}};
    FakeHttpServer forge_maven{{.https = true, .hosts = {"maven.minecraftforge.net"}, .default_port = true}};
    FakeHttpServer neoforge_maven{{.https = true, .hosts = {"maven.neoforged.net"}, .default_port = true}};
};

class SoftwareCalls : public test::TempDirTest {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the empty optionals are never
        // dereferenced there.
        if (!test::have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
        mojang.emplace(test::FakeMojangOptions{.server_jar = test::fake_server_jar(), .default_port = true});
        hosts.emplace(temp);
        // Collects the addresses without putting them in force in this process; they are written
        // to endpoints.json for the child to read.
        core::http::Endpoints record;
        mojang->apply_to(record);
        hosts->apply_to(record);
        OrderedJson file = {{"host_map", record.host_map}, {"extra_ca_file", record.extra_ca_file.string()}};
        // The first entry spells out std::pair because it fixes the element type of the list; the
        // braces after it convert to that type.
        for (const auto& [key, value] : {std::pair{"mojang_meta", record.mojang_meta}, {"paper_api", record.paper_api},
                                         {"paper_files", record.paper_files}, {"fabric_meta", record.fabric_meta},
                                         {"forge_files", record.forge_files}, {"forge_maven", record.forge_maven},
                                         {"neoforge_maven", record.neoforge_maven}}) {
            file[key] = value;
        }
        temp.write("endpoints.json", file.dump());
    }
    // The environment is the link between the test and the child: the first variable names the
    // endpoints file, the second the port this process uses too. Without arguments the child gets
    // an empty JSON object.
    tools::call_child::RuvoCallOutcome call(const std::string& command, const OrderedJson& args = OrderedJson::object()) {
        return tools::call_child::run_ruvo_call(temp.path(), {command, args.dump()},
                                               {{"RUVO_ENDPOINTS", (temp / "endpoints.json").string()},
                                                {"RUVO_LOCAL_HOSTING_PORT", std::to_string(port)}});
    }
    // Started in this process, as the launcher would after the call, until the ready line.
    void start_until_running(const std::string& engine) {
        SCOPED_TRACE("start " + engine);
        // A fresh state for each start, so neither the phase nor the console of the previous
        // software can satisfy the checks below.
        LocalServerState state;
        const std::shared_ptr<core::AppHandle> app = std::make_shared<test::RecordingAppHandle>(temp / "RUVO");
        StartOptions options;
        options.limits.tick = std::chrono::milliseconds(50);
        auto hosting = std::make_shared<hosting::LocalHostingState>();
        const auto started = test::run_on_runtime(start_local_server(app, state, hosting, options));
        ASSERT_TRUE(started) << started.error();
        // Waits for the phase to leave "starting" rather than to reach "running", so a server that
        // fails ends the wait at once and the next assertion can show why.
        ASSERT_TRUE(test::wait_until([&] { return state_reads::phase_of(state) != "starting"; }));
        // GoogleTest evaluates the streamed message only when the assertion fails, so the console
        // is gathered just for a failure.
        ASSERT_EQ(state_reads::phase_of(state), "running") << [&] {
            std::string lines;
            for (const auto& line : state_reads::console_lines(state)) lines += line + "\n";
            return lines;
        }();
        ASSERT_TRUE(request_server_stop(state));
        // The next software change works on the same folder, so the stop has to be finished, not
        // merely requested.
        ASSERT_TRUE(test::wait_until([&] { return !state_reads::is_busy(state); }));
    }

    // Must stay above port_variable, whose initializer reads it: members are initialized in the
    // order they are declared.
    std::uint16_t port = test::free_loopback_port();
    test::ScopedEnv port_variable{"RUVO_LOCAL_HOSTING_PORT", std::to_string(port).c_str()};
    std::optional<test::FakeMojangServices> mojang;
    std::optional<SoftwareHosts> hosts;
    // Has to agree with the folder given to RecordingAppHandle, temp / "RUVO", under which the
    // started server is found.
    fs::path server_dir = temp / "RUVO" / "servers" / "local";
};

TEST_F(SoftwareCalls, EachSoftwareIsInstalledAndRuns) {
    auto installed = call("local_server_install", {{"name", "Test"}, {"version", "1.20.1"}, {"memoryMb", 1024},
                                                   {"eulaAccepted", true}});
    ASSERT_EQ(installed.code, 0) << installed.out << installed.err;
    const auto channels = call("local_server_paper_channels");
    // Both are true because the fake list holds the stable build 7 and the beta build 9.
    EXPECT_EQ(channels.out, "{\"stable\":true,\"beta\":true}\n");

    // A Spigot JAR as BuildTools leaves it: the server with Bukkit's main class and its version.
    const auto spigot = temp / "BuildTools" / "spigot-1.20.1.jar";
    fs::create_directories(spigot.parent_path());
    // A copy, because zip changes the archive in place and the fake server JAR is shared with the
    // other fakes.
    fs::copy_file(test::fake_server_jar(), spigot);
    const auto extra = test::stage_files(temp, "spigot-extra",
                                         {{"org/bukkit/craftbukkit/Main.class", "cafe"}, {"version.json", R"({"id":"1.20.1"})"}});
    // The names are relative to the staged folder, so they become the entry names inside the JAR.
    test::run_tool_ok({"zip", "-q", spigot.string(), "org/bukkit/craftbukkit/Main.class", "version.json"}, extra);

    // allowBeta is left out, true and null in turn, so the null for neoforge must be accepted and
    // still lead to 20.1.10. Vanilla comes last to show the way back from software with a runtime
    // to software without one.
    const struct {
        const char* engine;
        OrderedJson args;
    } steps[] = {
        {"paper", {{"engine", "paper"}}},
        {"spigot", {{"engine", "spigot"}, {"spigotJar", spigot.string()}}},
        {"fabric", {{"engine", "fabric"}, {"allowBeta", true}}},
        {"forge", {{"engine", "forge"}}},
        {"neoforge", {{"engine", "neoforge"}, {"allowBeta", nullptr}}},
        {"vanilla", {{"engine", "vanilla"}}},
    };
    // A change leaves the earlier runtime folders in place, so the count climbs from 1 for paper
    // to 5 for neoforge and stays at 5 for vanilla, which adds none.
    std::size_t runtimes = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.engine);
        const auto run = call("local_server_software", step.args);
        ASSERT_EQ(run.code, 0) << run.out << run.err;
        EXPECT_EQ(run.out, "null\n");
        const std::string engine = step.engine;
        if (engine != "vanilla") ++runtimes;
        const auto names = call_entries_starting(server_dir, "runtime-");
        ASSERT_EQ(names.size(), runtimes) << "one new runtime per software";
        // Comparing with an empty list, rather than testing for emptiness, makes a failure print
        // the names left behind.
        EXPECT_EQ(call_entries_starting(server_dir, ".ruvo-stage-"), std::vector<std::string>{});
        const auto config = load_server_config(server_dir);
        ASSERT_TRUE(config) << config.error();
        EXPECT_EQ(config->engine, engine);
        EXPECT_EQ(config->runtime.has_value(), engine != "vanilla");
        if (config->runtime) {
            // The last argument is what Java is told to run: a JAR path, or an argument file
            // marked by a leading "@".
            const auto& target = config->runtime->args.back();
            // Cuts out the first folder of the path. For "@runtime-ab/x" the start is 1 and the
            // slash is at 11, so 10 characters are taken: "runtime-ab". Without the "@" the start
            // is 0.
            const auto runtime = target.substr(target.starts_with("@") ? 1 : 0, target.find('/') - (target.starts_with("@") ? 1 : 0));
            EXPECT_TRUE(std::count(names.begin(), names.end(), runtime)) << target;
        }
        // Started before the next change, while this software is still the configured one.
        start_until_running(engine);
    }
    EXPECT_FALSE(fs::exists(server_dir / "libraries")) << "the loaders found their libraries inside their runtimes";
}

TEST_F(SoftwareCalls, ARefusalLeavesTheServerAsItWas) {
    ASSERT_EQ(call("local_server_install", {{"name", "Test"}, {"version", "1.20.1"}, {"memoryMb", 1024},
                                            {"eulaAccepted", true}}).code, 0);
    // Read after the installation and compared as text at the end, so even a rewrite with other
    // formatting would fail.
    const auto before = test::TempDir::read(server_dir / "ruvo-server.json");
    const struct {
        OrderedJson args;
        const char* answer;
    } cases[] = {
        {{{"engine", "Paper"}}, "Unknown server software.\n"},
        {{{"engine", "spigot"}}, "Choose the Spigot JAR you built with the official BuildTools first.\n"},
        {{{"engine", "spigot"}, {"spigotJar", (temp / "endpoints.json").string()}}, "Selected file is not a server JAR.\n"},
    };
    for (const auto& c : cases) {
        const auto run = call("local_server_software", c.args);
        EXPECT_EQ(run.code, 1) << c.args.dump();
        // A refusal is reported on standard output, like an answer; the exit code 1 sets it apart.
        EXPECT_EQ(run.out, c.answer);
    }
    EXPECT_EQ(test::TempDir::read(server_dir / "ruvo-server.json"), before);
    EXPECT_EQ(call_entries_starting(server_dir, "runtime-"), std::vector<std::string>{});
    EXPECT_EQ(call_entries_starting(server_dir, ".ruvo-stage-"), std::vector<std::string>{});
    // Comes last because it destroys the server. The engine name is valid this time, so the answer
    // is about the missing configuration.
    fs::remove_all(temp / "RUVO");
    EXPECT_EQ(call("local_server_software", {{"engine", "paper"}}).out, "Server configuration is missing.\n");
}

// In this process, for the console the call's answer does not show.
class LoaderInstall : public test::TempDirTest {
protected:
    void SetUp() override {
        if (!test::have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
        hosts.emplace(temp);
        // The order matters: everything is closed first and the fakes are opened after it. The
        // other way round, closing would undo their addresses.
        endpoints.emplace([this](core::http::Endpoints& e) {
            test::close_every_endpoint(e);
            hosts->apply_to(e);
        });
        test::lay_out_fake_server(server_dir, {.port = 25590});
    }
    // Waits for the installation to end before it returns, so the console read afterwards holds
    // the complete run.
    Result<void> install(const std::string& engine) {
        return test::run_on_runtime(install_server_software(state, server_dir, engine, std::nullopt, false,
                                                            test::fake_game_java().string()));
    }

    std::optional<SoftwareHosts> hosts;
    // Declared after hosts and therefore destroyed before it, so the endpoints' scope ends while
    // the fake servers still exist.
    std::optional<test::ScopedEndpoints> endpoints;
    fs::path server_dir = temp / "servers" / "local";
    LocalServerState state;
};

TEST_F(LoaderInstall, TheInstallersLinesAndTheOutcomeReachTheConsole) {
    ASSERT_EQ(test::error_of(install("forge")), "(success)");
    // Compares the full list in order: the installer's own two lines must stand between the
    // opening and closing lines of the installation.
    EXPECT_EQ(state_reads::console_lines(state),
              (std::vector<std::string>{"Installing forge for Minecraft 1.20.1\u2026", "Installing server for the fake loader",
                                        "Extracting libraries", "forge installed. Your worlds and player lists were kept."}));
    const auto config = load_server_config(server_dir);
    ASSERT_TRUE(config && config->runtime);
    const auto& files = config->runtime->files;
    // Matches by the end of the path, because the name of the runtime folder in front of it is not
    // known here.
    const auto listed = [&](std::string_view suffix) {
        return std::any_of(files.begin(), files.end(), [&](const auto& pair) { return pair.first.ends_with(suffix); });
    };
    EXPECT_TRUE(listed("/installer.jar"));
    EXPECT_TRUE(listed("/1.20.1-47.2.0/unix_args.txt"));
    EXPECT_TRUE(listed("/1.20.1-47.2.0/server-lib.jar"));

    // Empties the console, so that the lines checked below can come only from the second run.
    state = LocalServerState{};
    // Same path, other JAR, with its checksum replaced as well. The download therefore still
    // matches, and the failure comes from running the installer.
    SoftwareHosts::serve_installer(hosts->forge_maven,
                                   "/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar",
                                   test::fake_installer_jar(temp, {.mode = "exit1"}));
    EXPECT_EQ(test::error_of(install("forge")), installer_failed_text);
    const auto lines = state_reads::console_lines(state);
    // The installer's line has to reach the console even though the run failed; the rest of the
    // output is left open.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Processor failed"), lines.end());
    // config is the one loaded after the first, successful run, so the runtime installed then must
    // still be the configured one.
    EXPECT_EQ(load_server_config(server_dir), config) << "the failed run changed nothing";
    EXPECT_EQ(call_entries_starting(server_dir, ".ruvo-stage-"), std::vector<std::string>{});
}

}  // namespace
}  // namespace ruvo::server::software
