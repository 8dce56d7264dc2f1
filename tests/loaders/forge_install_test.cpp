// A whole installation against a loopback maven: an installer made at test time holding
// javac-compiled processors, installed as Forge and as NeoForge with the machine's Java 17.

#include "loaders/forge_install.hpp"

#include <chrono>
#include <fstream>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/digest.hpp"
#include "launch/basics/preparation_scope.hpp"
#include "support/processor_jars.hpp"
#include "support/fake_http_server.hpp"
#include "support/recording_app_handle.hpp"
#include "support/runtime_task.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::loaders {
namespace {

using nlohmann::ordered_json;
using namespace std::chrono_literals;

std::string forge_sha1_of(std::string_view bytes) { return *core::digest_hex(bytes, "sha1"); }

constexpr std::string_view loader_version = "1.20.1-9.9.9";
constexpr std::string_view version_id = "1.20.1-test-9.9.9";
constexpr std::string_view patched_path = "net/test/forge/9.9.9/forge-9.9.9-client.jar";
constexpr std::string_view extra_path = "net/test/extra/1.0/extra-1.0.txt";
constexpr std::string_view shout_path = "ruvo/help/shout/1.0/shout-1.0.jar";

ordered_json shipped_library(std::string_view name, std::string_view path) {
    return {{"name", name}, {"downloads", {{"artifact", {{"path", path}, {"url", ""}, {"sha1", ""}}}}}};
}

// What goes into the installer jar; tests change parts of it before it is served.
struct InstallerSpec {
    ordered_json profile;
    ordered_json version;
    test::FileList entries;  // besides install_profile.json and the version JSON
    bool with_profile = true;
};

class ForgeInstall : public testing::TestWithParam<ModLoader> {
protected:
    void SetUp() override {
        if (!testing_jars::have_java17()) GTEST_SKIP() << "no Java 17 JDK";
        temp.write("game root/versions/1.20.1/1.20.1.jar", "client jar");
        maven.route("GET", std::string("/maven/") + std::string(shout_path), test::FakeResponse{.body = jars().shout});
        spec = default_spec();
    }

    static const testing_jars::ProcessorJars& jars() { return testing_jars::processor_jars(); }

    ModLoader kind() const { return GetParam(); }
    std::string display() const { return kind() == ModLoader::forge ? "Forge" : "NeoForge"; }
    std::string folder() const { return kind() == ModLoader::forge ? "forge" : "neoforge"; }
    std::string installer_path() const {
        return "/maven/net/test/" + folder() + "/" + std::string(loader_version) + "/" + folder() + "-" +
               std::string(loader_version) + "-installer.jar";
    }
    std::filesystem::path kept_installer() const {
        return root / "loaders" / folder() / (std::string(loader_version) + "-installer.jar");
    }

    InstallerSpec default_spec() const {
        InstallerSpec s;
        s.profile = {
            {"spec", 1},
            {"json", "/version.json"},
            {"data",
             {{"LITERAL", {{"client", "'literal value'"}, {"server", "'server value'"}}},
              {"BINPATCH", {{"client", "/data/client.bin"}, {"server", "/data/server.bin"}}},
              {"MAPPINGS", {{"client", "[ruvo.test:mappings:1.0:m@txt]"}}},
              {"PLAIN", {{"client", "plain value"}}},
              {"ROOT", {{"client", "'not the root'"}}},
              {"SERVER_ONLY", {{"client", ""}, {"server", "x"}}},
              {"EXTRA_SHA", {{"client", "'" + forge_sha1_of("extra") + "'"}}}}},
            {"processors",
             ordered_json::array(
                 {{{"sides", {"server"}}, {"jar", "ruvo.test:missing:1.0"}, {"args", {"anything"}}},
                  {{"jar", "ruvo.test:tool:1.0"},
                   {"args",
                    {"report", "{ROOT}/report.txt", "{LITERAL}", "{BINPATCH}", "mappings={MAPPINGS}", "{PLAIN}",
                     "root={ROOT}", "side={SIDE}", "mc={MINECRAFT_VERSION}", "{MINECRAFT_JAR}",
                     "installer={INSTALLER}", "libraries={LIBRARY_DIR}"}}},
                  {{"sides", {"client"}},
                   {"jar", "ruvo.test:upper:1.0"},
                   {"classpath", {"ruvo.help:shout:1.0"}},
                   {"args", {"[net.test:forge:9.9.9:client]", "{PLAIN}"}},
                   {"outputs", {{"[net.test:forge:9.9.9:client]", "'" + forge_sha1_of("PLAIN VALUE!") + "'"}}}},
                  {{"jar", "ruvo.test:tool:1.0"},
                   {"args", {"write", "[net.test:extra:1.0@txt]", "extra"}},
                   {"outputs", {{"[net.test:extra:1.0@txt]", "{EXTRA_SHA}"}}}}})},
            {"libraries",
             {shipped_library("ruvo.test:tool:1.0", "ruvo/test/tool/1.0/tool-1.0.jar"),
              shipped_library("ruvo.test:upper:1.0", "ruvo/test/upper/1.0/upper-1.0.jar")}}};
        ordered_json shout_artifact = {{"path", shout_path},
                                       {"url", maven.url("/maven/" + std::string(shout_path))},
                                       {"sha1", forge_sha1_of(jars().shout)},
                                       {"size", jars().shout.size()}};
        ordered_json shout = {{"name", "ruvo.help:shout:1.0"}, {"downloads", {{"artifact", shout_artifact}}}};
        s.version = {{"id", version_id},
                     {"mainClass", "cpw.mods.bootstraplauncher.BootstrapLauncher"},
                     {"inheritsFrom", "1.20.1"},
                     {"libraries", ordered_json::array({shout, shipped_library("ruvo.test:tool:1.0", "ruvo/test/tool/1.0/tool-1.0.jar"),
                                                        shipped_library("net.test:forge:9.9.9:client", patched_path)})}};
        s.entries = {{"maven/ruvo/test/tool/1.0/tool-1.0.jar", jars().tool},
                     {"maven/ruvo/test/upper/1.0/upper-1.0.jar", jars().upper},
                     {"data/client.bin", "binpatch data"},
                     {"data/server.bin", "server patch"}};
        return s;
    }

    std::string version_json_bytes() const { return spec.version.dump(2); }

    std::string installer_bytes() {
        test::FileList files;
        if (spec.with_profile) files.emplace_back("install_profile.json", spec.profile.dump(2));
        files.emplace_back("version.json", version_json_bytes());
        files.insert(files.end(), spec.entries.begin(), spec.entries.end());
        return test::TempDir::read(test::info_zip(temp, "made-" + std::to_string(++made) + ".jar", files));
    }

    // Serves `bytes` as the installer with its checksum (or `sha1` in its place).
    void serve(const std::string& bytes, std::optional<std::string> sha1 = std::nullopt) {
        maven.route("GET", installer_path(), test::FakeResponse{.body = bytes});
        maven.route("GET", installer_path() + ".sha1", test::FakeResponse{.body = sha1.value_or(forge_sha1_of(bytes)) + "\n"});
    }
    void serve_spec() { serve(installer_bytes()); }

    LoaderBuild build(std::string version = std::string(loader_version)) const {
        return LoaderBuild{.minecraft_version = "1.20.1",
                           .loader_version = std::move(version),
                           .installer_url = maven.url(installer_path()),
                           .kind = kind()};
    }

    LoaderInstallPaths paths() const {
        return LoaderInstallPaths{.http_client = core::http::HttpClient(),
                                  .game_root = root,
                                  .libraries = root / "libraries",
                                  .client_jar = root / "versions/1.20.1/1.20.1.jar",
                                  .java = testing_jars::java17()};
    }

    std::future<Result<InstalledLoader>> start_install(LoaderBuild chosen) {
        auto work = [this, chosen = std::move(chosen)](launch::LaunchStop stop) {
            return install_forge_loader(chosen, paths(), app, log, stop);
        };
        return test::start_on_runtime(launch::run_in_launch_preparation(std::nullopt, std::move(work)));
    }
    Result<InstalledLoader> install(LoaderBuild chosen) { return start_install(std::move(chosen)).get(); }
    Result<InstalledLoader> install() { return install(build()); }

    std::vector<std::string> progress_payloads() const {
        std::vector<std::string> payloads;
        for (const auto& event : app.events()) {
            if (event.name == "launch:progress") payloads.push_back(event.payload_json);
        }
        return payloads;
    }
    // The messages of the progress events, from the `first`th event on.
    std::vector<std::string> progress_messages(std::size_t first = 0) const {
        std::vector<std::string> messages;
        const auto payloads = progress_payloads();
        for (std::size_t i = first; i < payloads.size(); ++i) {
            messages.push_back(nlohmann::json::parse(payloads[i])["message"]);
        }
        return messages;
    }
    std::vector<std::string> patching(std::initializer_list<int> steps) const {
        std::vector<std::string> messages{"Downloading " + display() + " installer\u2026",
                                          "Downloading " + display() + " libraries\u2026"};
        for (const int step : steps) {
            messages.push_back("Patching Minecraft for " + display() + " (" + std::to_string(step) + "/3)\u2026");
        }
        return messages;
    }
    std::size_t report_runs() const {
        if (!std::filesystem::exists(root / "report.txt")) return 0;
        const auto text = test::TempDir::read(root / "report.txt");
        std::size_t runs = 0;
        for (auto at = text.find("cwd="); at != std::string::npos; at = text.find("cwd=", at + 1)) ++runs;
        return runs;
    }

    test::TempDir temp;
    std::filesystem::path root = temp / "game root";
    test::FakeHttpServer maven;
    test::RecordingAppHandle app;
    std::vector<std::string> log;
    InstallerSpec spec;
    int made = 0;
};

INSTANTIATE_TEST_SUITE_P(Kinds, ForgeInstall, testing::Values(ModLoader::forge, ModLoader::neoforge),
                         [](const testing::TestParamInfo<ModLoader>& case_info) {
                             return std::string(mod_loader_id(case_info.param));
                         });

TEST_P(ForgeInstall, InstallsFromTheInstallerAndAnswersLaterCallsOffline) {
    serve_spec();
    const auto installed = install();
    ASSERT_TRUE(installed) << installed.error();
    const auto version_json = root / "versions" / version_id / (std::string(version_id) + ".json");
    EXPECT_EQ(*installed, (InstalledLoader{std::string(version_id), version_json}));

    const auto payloads = progress_payloads();
    ASSERT_EQ(payloads.size(), 5u);
    EXPECT_EQ(payloads[3], R"({"message":"Patching Minecraft for )" + display() + R"( (2/3)…","progress":0.08})");
    EXPECT_EQ(progress_messages(), patching({1, 2, 3}));
    std::vector<std::string> logged;
    for (const auto& message : patching({1, 2, 3})) logged.push_back("  " + message);
    EXPECT_EQ(log, logged);

    EXPECT_EQ(test::TempDir::read(version_json), version_json_bytes());
    EXPECT_EQ(test::TempDir::read(version_json.parent_path() / ".ruvo-loader-installed"), loader_version);
    const auto build_folder = root / "loaders" / folder();
    EXPECT_EQ(test::TempDir::read(build_folder / (std::string(loader_version) + ".version-id")), version_id);
    EXPECT_EQ(test::names_in(build_folder),
              (std::vector<std::string>{std::string(loader_version) + "-installer.jar", std::string(loader_version) + ".version-id"}));
    EXPECT_EQ(test::TempDir::read(root / "libraries" / patched_path), "PLAIN VALUE!");
    EXPECT_EQ(test::TempDir::read(root / "libraries" / extra_path), "extra");
    EXPECT_EQ(test::TempDir::read(root / "libraries" / shout_path), jars().shout);

    const auto work = build_folder / (std::string(loader_version) + "-work");
    const auto libraries = root / "libraries";
    EXPECT_EQ(test::TempDir::read(root / "report.txt"),
              "cwd=" + work.string() + "\nstdin=-1\nliteral value\n" + (work / "data/client.bin").string() +
                  " => binpatch data\nmappings=" + (libraries / "ruvo/test/mappings/1.0/mappings-1.0-m.txt").string() +
                  "\nplain value\nroot=" + root.string() + "\nside=client\nmc=1.20.1\n" +
                  (root / "versions/1.20.1/1.20.1.jar").string() + " => client jar\ninstaller=" +
                  kept_installer().string() + "\nlibraries=" + libraries.string() + "\n");

    // Later launches: no event, no request, the same answer.
    const auto requests = maven.requests().size();
    const auto events = app.events().size();
    const auto again = install();
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, *installed);
    EXPECT_EQ(maven.requests().size(), requests);
    EXPECT_EQ(app.events().size(), events);
    EXPECT_EQ(report_runs(), 1u);
}

// What is on disk already is kept: a processor's matching outputs, and a library without a
// checksum that is not empty, even when it is not the published file.
TEST_P(ForgeInstall, WhatIsAlreadyOnDiskIsKept) {
    temp.write("game root/libraries/" + std::string(patched_path), "PLAIN VALUE!");
    temp.write("game root/libraries/org/dl/kept/1.0/kept-1.0.jar", "not what the maven has");
    spec.version["libraries"].push_back(
        {{"name", "org.dl:kept:1.0"},
         {"downloads", {{"artifact", {{"path", "org/dl/kept/1.0/kept-1.0.jar"}, {"url", maven.url("/maven/org/dl/kept/1.0/kept-1.0.jar")}, {"sha1", " "}}}}}});
    serve_spec();
    const auto installed = install();
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(progress_messages(), patching({1, 3}));
    EXPECT_EQ(test::TempDir::read(root / "libraries/org/dl/kept/1.0/kept-1.0.jar"), "not what the maven has");
    for (const auto& request : maven.requests()) EXPECT_EQ(request.path().find("kept"), std::string::npos);
}

// A finished install is judged by its files only; each change here sends it down the full path.
struct CompletionCase {
    const char* label;
    void (*change)(const std::filesystem::path& root, const std::filesystem::path& build_folder);
    bool reinstalls;
};

void write_text(const std::filesystem::path& file, std::string_view text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

TEST_P(ForgeInstall, CompletionCheckReadsTheIdTheMarkerAndTheLibraries) {
    const CompletionCase cases[] = {
        {"id with a line end", [](const auto&, const auto& build_folder) {
             write_text(build_folder / (std::string(loader_version) + ".version-id"), std::string(version_id) + "\r\n");
         }, false},
        {"unsafe id", [](const auto&, const auto& build_folder) {
             write_text(build_folder / (std::string(loader_version) + ".version-id"), "..\\" + std::string(version_id));
         }, true},
        {"empty id", [](const auto&, const auto& build_folder) {
             write_text(build_folder / (std::string(loader_version) + ".version-id"), " \n");
         }, true},
        {"marker of another build", [](const auto& game, const auto&) {
             write_text(game / "versions" / version_id / ".ruvo-loader-installed", "1.20.1-9.9.8");
         }, true},
        {"library emptied", [](const auto& game, const auto&) {
             write_text(game / "libraries" / shout_path, "");
         }, true},
        {"library replaced by a link", [](const auto& game, const auto&) {
             const auto jar = game / "libraries" / shout_path;
             std::filesystem::rename(jar, game / "elsewhere.jar");
             std::filesystem::create_symlink(game / "elsewhere.jar", jar);
         }, true},
        {"version JSON unreadable", [](const auto& game, const auto&) {
             write_text(game / "versions" / version_id / (std::string(version_id) + ".json"), "{");
         }, true},
    };
    serve_spec();
    ASSERT_TRUE(install());
    const auto build_folder = root / "loaders" / folder();
    for (const auto& c : cases) {
        const auto events = app.events().size();
        c.change(root, build_folder);
        const auto again = install();
        ASSERT_TRUE(again) << c.label << ": " << again.error();
        EXPECT_EQ(app.events().size() > events, c.reinstalls) << c.label;
        EXPECT_EQ(again->version_id, version_id) << c.label;
    }
}

TEST_P(ForgeInstall, KeptInstallerThatDiffersIsFetchedAgain) {
    temp.write("game root/loaders/" + folder() + "/" + std::string(loader_version) + "-installer.jar", "not the published one");
    const auto bytes = installer_bytes();
    serve(bytes);
    const auto installed = install();
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(test::TempDir::read(kept_installer()), bytes);
    EXPECT_EQ(progress_messages().front(), "Downloading " + display() + " installer\u2026");
}

TEST_P(ForgeInstall, KeptInstallerThatMatchesIsNotDownloaded) {
    const auto bytes = installer_bytes();
    temp.write("game root/loaders/" + folder() + "/" + std::string(loader_version) + "-installer.jar", bytes);
    serve(bytes);
    ASSERT_TRUE(install());
    EXPECT_EQ(progress_messages().front(), "Downloading " + display() + " libraries\u2026");
    for (const auto& request : maven.requests()) EXPECT_NE(request.path(), installer_path());
}

TEST_P(ForgeInstall, UnsafeLoaderVersionIsRefusedBeforeAnyFileOrRequest) {
    serve_spec();
    const auto refused = install(build("21.1.5/../../x"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Unsafe file name: 21.1.5/../../x-installer.jar");
    EXPECT_TRUE(maven.requests().empty());
    EXPECT_EQ(test::names_in(root), std::vector<std::string>{"versions"});
    EXPECT_TRUE(app.events().empty());
}

TEST_P(ForgeInstall, WrongPublishedChecksumInstallsNothing) {
    serve(installer_bytes(), std::string(40, 'a'));
    const auto refused = install();
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("SHA-1"), std::string::npos) << refused.error();
    EXPECT_FALSE(std::filesystem::exists(kept_installer()));
    EXPECT_EQ(test::names_in(root / "versions"), std::vector<std::string>{"1.20.1"});
}

TEST_P(ForgeInstall, MissingOrMalformedChecksumInstallsNothing) {
    const auto bytes = installer_bytes();
    maven.route("GET", installer_path(), test::FakeResponse{.body = bytes});
    const auto missing = install();
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), display() + " installer checksum could not be loaded (" + maven.url(installer_path()) +
                                   ".sha1): 404 Not Found");
    serve(bytes, "not a digest");
    const auto malformed = install();
    ASSERT_FALSE(malformed);
    EXPECT_EQ(malformed.error(), display() + " installer checksum (" + maven.url(installer_path()) + ".sha1) is not a SHA-1.");
    EXPECT_FALSE(std::filesystem::exists(kept_installer()));
    EXPECT_TRUE(app.events().empty());
}

TEST_P(ForgeInstall, DamagedInstallerIsDeletedSoTheNextCallFetchesItAgain) {
    serve("random bytes, not a zip archive at all");
    const auto damaged = install();
    ASSERT_FALSE(damaged);
    EXPECT_TRUE(damaged.error().starts_with(display() + " installer is damaged: ")) << damaged.error();
    EXPECT_FALSE(std::filesystem::exists(kept_installer()));
    serve_spec();
    const auto installed = install();
    ASSERT_TRUE(installed) << installed.error();
}

// Installer variants that end the installation with the text of their step.
struct VariantCase {
    const char* label;
    void (*change)(InstallerSpec& spec);
    const char* error;  // "{}" stands for the display name
};

TEST_P(ForgeInstall, InstallerVariantsEndWithTheirStepsText) {
    const VariantCase cases[] = {
        {"old format", [](InstallerSpec& s) { s.profile["versionInfo"] = ordered_json::object(); },
         "{} for Minecraft 1.20.1 uses the old installer format, which RUVO does not support. Try a newer Minecraft version."},
        {"no json", [](InstallerSpec& s) { s.profile.erase("json"); },
         "{} for Minecraft 1.20.1 uses the old installer format, which RUVO does not support. Try a newer Minecraft version."},
        {"no profile", [](InstallerSpec& s) { s.with_profile = false; }, "{} installer has no install_profile.json"},
        {"unreadable profile", [](InstallerSpec& s) { s.profile["processors"] = ordered_json::array({{{"args", ordered_json::array()}}}); },
         "install_profile.json: missing field `jar`"},
        {"version JSON missing", [](InstallerSpec& s) { s.profile["json"] = "/nope.json"; }, "{} installer has no /nope.json"},
        {"version JSON without id", [](InstallerSpec& s) { s.version.erase("id"); }, "version.json: missing field `id`"},
        {"unsafe id", [](InstallerSpec& s) { s.version["id"] = "../escape"; }, "Unsafe file name: ../escape"},
        {"unproduced library",
         [](InstallerSpec& s) { s.version["libraries"].push_back(shipped_library("net.test:never:1.0", "net/test/never/1.0/never-1.0.jar")); },
         "{} installation is incomplete. Missing: net.test:never:1.0"},
        {"missing data file", [](InstallerSpec& s) { s.profile["data"]["BINPATCH"]["client"] = "/data/none.bin"; },
         "Installer is missing /data/none.bin"},
    };
    for (const auto& c : cases) {
        spec = default_spec();
        c.change(spec);
        serve_spec();
        std::filesystem::remove(kept_installer());
        const auto failed = install();
        ASSERT_FALSE(failed) << c.label;
        std::string expected = c.error;
        if (const auto at = expected.find("{}"); at != std::string::npos) expected.replace(at, 2, display());
        EXPECT_TRUE(failed.error().starts_with(expected)) << c.label << ": " << failed.error();
        EXPECT_FALSE(std::filesystem::exists(root / "loaders" / folder() / (std::string(loader_version) + ".version-id"))) << c.label;
    }
}

TEST_P(ForgeInstall, FailingProcessorQuotesItsOutputAndLeavesTheWorkFolderForTheNextCall) {
    spec.profile["processors"][3]["args"] = {"noise", "40", "10", "1"};
    serve_spec();
    const auto failed = install();
    ASSERT_FALSE(failed);
    std::string tail;
    for (int i = 31; i <= 40; ++i) tail += "\nout " + std::to_string(i);
    for (int i = 1; i <= 10; ++i) tail += "\nerr " + std::to_string(i);
    EXPECT_EQ(failed.error(), "Installer step ruvo.test.Tool failed (exit code: 1):" + tail);
    const auto work = root / "loaders" / folder() / (std::string(loader_version) + "-work");
    EXPECT_TRUE(std::filesystem::exists(work / "data/client.bin"));

    // Mended: the earlier processor's output matches now, so it is skipped.
    spec = default_spec();
    serve_spec();
    const auto earlier = progress_payloads().size();
    ASSERT_TRUE(install());
    EXPECT_EQ(progress_messages(earlier), (std::vector<std::string>{"Downloading " + display() + " installer\u2026",
                                                             "Downloading " + display() + " libraries\u2026",
                                                             "Patching Minecraft for " + display() + " (1/3)\u2026",
                                                             "Patching Minecraft for " + display() + " (3/3)\u2026"}));
    EXPECT_FALSE(std::filesystem::exists(work));
}

TEST_P(ForgeInstall, CancelDuringTheInstallerDownloadEndsItAndARerunIsClean) {
    const auto bytes = installer_bytes();
    serve(bytes);
    maven.route("GET", installer_path(), test::FakeResponse{.stall = true});
    auto pending = start_install(build());
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    auto installer_requested = [&] {
        for (const auto& request : maven.requests()) {
            if (request.path() == installer_path()) return true;
        }
        return false;
    };
    while (!installer_requested() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(installer_requested());
    test::start_on_runtime(launch::cancel_launch_preparation()).get();
    const auto cancelled = pending.get();
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error(), "LAUNCH_CANCELLED");
    EXPECT_FALSE(std::filesystem::exists(kept_installer()));

    serve(bytes);
    const auto installed = install();
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(report_runs(), 1u);
}

// Cancellation is seen between steps: a processor that has started runs to its end.
TEST_P(ForgeInstall, CancelWhileAProcessorRunsWaitsForItAndRunsNoOther) {
    spec.profile["processors"][1]["args"] = {"await", "{ROOT}/go", "{ROOT}/awaited.txt"};
    serve_spec();
    auto pending = start_install(build());
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    const auto first_step = "Patching Minecraft for " + display() + " (1/3)\u2026";
    auto started = [&] {
        const auto messages = progress_messages();
        return std::ranges::find(messages, first_step) != messages.end();
    };
    while (!started() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(started());
    const auto generation = launch::current_preparation_generation();
    auto cancel = test::start_on_runtime(launch::cancel_launch_preparation());
    while (launch::current_preparation_generation() == generation && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(cancel.wait_for(0s), std::future_status::timeout);  // the scope still runs its processor
    temp.write("game root/go", "");

    const auto cancelled = pending.get();
    cancel.get();
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error(), "LAUNCH_CANCELLED");
    EXPECT_EQ(test::TempDir::read(root / "awaited.txt"), "done");
    EXPECT_EQ(progress_messages(), patching({1}));
}

}  // namespace
}  // namespace ruvo::loaders
