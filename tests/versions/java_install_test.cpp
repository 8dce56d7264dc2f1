// Installing a Java runtime from an Adoptium fake (HTTPS, test CA) that serves the published
// linux x64 JRE record linked to archives made by tar and zip, whose bin/java is a script
// answering as Java 21; hostile archive entries; the fallback under Auto; a cancel mid-download.

#include "versions/java/java_install.hpp"

#include <algorithm>
#include <filesystem>
#include <thread>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/digest.hpp"
#include "core/http/clients.hpp"
#include "java_test_support.hpp"
#include "published_fixtures.hpp"
#include "support/fake_http_server.hpp"
#include "support/recording_app_handle.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"
#include "versions/java/java_archive.hpp"
#include "versions/java/java_probe.hpp"

namespace ruvo::versions {
namespace {

namespace fs = std::filesystem;
using java_testing::confined_java_search;
using java_testing::fake_java_home;
using java_testing::jvm_banner;
using java_testing::run_on_runtime;
using java_testing::write_fake_java;
using test::run_tool_ok;

// Installs a Java runtime from a fake Adoptium service and checks the files, the log, the progress
// events and the choice of a fallback. The helpers stage a small JRE tree, pack it with the real
// tar or zip, and patch a published release record so that its link, checksum and size fit the
// archive. The fixture serves the record and the archive, then calls ensure_java_runtime with a
// search confined to a test folder. The archive tests skip the network and call
// extract_java_runtime directly on an existing destination folder. Application data lies below the
// test's temporary folder, and an installed runtime ends up in runtime/java-21 there.
constexpr std::string_view jre_top = "jdk-21.0.5+11-jre";
constexpr std::string_view jre_download_path = "/jre/OpenJDK21U-jre_x64_linux_hotspot.tar.gz";

// A fake JRE tree under `root`/jdk-21.0.5+11-jre; gives `root`.
fs::path stage_fake_jre(const test::TempDir& temp, std::string_view folder) {
    const fs::path root = temp / folder;
    const fs::path home = root / jre_top;
    write_fake_java(home / "bin" / "java", jvm_banner("21.0.5"));
    // This file is given the setuid bit next, so the tests can tell a mode that was kept from one
    // that was filtered: 04755 must come out as 0755.
    write_fake_java(home / "lib" / "jspawnhelper", "helper\n");
    ::chmod((home / "lib" / "jspawnhelper").c_str(), 04755);
    // Incompressible, so that the archive takes a while to trickle.
    std::string modules(70000, '\0');
    // A fixed seed gives the same bytes on every run. The unsigned arithmetic wraps at 32 bits by
    // definition, and the top byte is taken because the low bits of such a generator repeat after
    // short periods.
    std::uint32_t state = 12345;
    for (char& byte : modules) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    // The paths given to temp.write start at the temporary folder, so they repeat the folder and
    // the top name instead of using home.
    temp.write(std::string(folder) + "/" + std::string(jre_top) + "/lib/modules", modules);
    temp.write(std::string(folder) + "/" + std::string(jre_top) + "/release", "JAVA_VERSION=\"21.0.5\"\n");
    return root;
}

// The tree is staged beside the archive: jre.tar.gz is packed from jre.tar.gz-tree. tar runs
// inside that tree, so the entries begin with the release's top folder, which the installation has
// to strip.
fs::path tar_fake_jre(const test::TempDir& temp, std::string_view name) {
    const fs::path root = stage_fake_jre(temp, std::string(name) + "-tree");
    const fs::path archive = temp / name;
    run_tool_ok({"tar", "-czf", archive.string(), std::string(jre_top)}, root);
    return archive;
}

std::string sha256_hex(const fs::path& file) { return *core::digest_hex(test::TempDir::read(file), "sha256"); }

// The published linux x64 JRE binary of the newest release, pointed at `link`.
nlohmann::json adoptium_binary(const std::string& link, const std::string& checksum, std::uint64_t size) {
    // Taking the record from a published reply keeps its real shape and its other fields; only the
    // three values that depend on the archive are changed.
    const auto releases = nlohmann::json::parse(test::read_published_fixture("java_runtime/adoptium/versions/java21.json"));
    for (const auto& binary : releases.at(0).at("binaries")) {
        if (binary.at("os") == "linux" && binary.at("architecture") == "x64" && binary.at("image_type") == "jre") {
            // A copy is changed because the parsed list is const and ends with this function.
            nlohmann::json chosen = binary;
            chosen["package"]["link"] = link;
            chosen["package"]["checksum"] = checksum;
            chosen["package"]["size"] = size;
            return chosen;
        }
    }
    ADD_FAILURE() << "no linux x64 jre in the fixture";
    return {};
}

class JavaInstallTest : public test::TempDirTest {
protected:
    JavaInstallTest()
        : server_({.https = true, .hosts = {"api.adoptium.ruvo.test"}}), endpoints_([this](core::http::Endpoints& e) {
              server_.apply_to(e);
              e.adoptium_api = server_.origin();
          }) {}

    // Serves the reply for Java 21 and the archive behind it.
    void serve(const fs::path& archive, std::optional<std::string> checksum = {}, bool with_name = true,
               std::optional<test::Trickle> trickle = {}) {
        // Without a given checksum the true one is computed; a test passes another to provoke a
        // mismatch. The size stays true either way, so the checksum is the only thing wrong.
        auto binary = adoptium_binary(server_.url(jre_download_path), checksum.value_or(sha256_hex(archive)),
                                      fs::file_size(archive));
        if (!with_name) binary["package"].erase("name");
        // The outer braces make an array with one element and the inner ones an object whose key
        // is "binary", the list of releases the parser expects.
        const nlohmann::json reply = nlohmann::json::array({{{"binary", binary}}});
        // The route is registered without the query, while the request carries one; the recorded
        // target still shows it for the tests that check it.
        server_.route("GET", "/v3/assets/latest/21/hotspot", {.body = reply.dump()});
        server_.route("GET", std::string(jre_download_path),
                      test::FakeResponse{.body = test::TempDir::read(archive), .trickle = trickle});
    }

    Result<JavaCandidate> ensure(const settings::Settings& settings) {
        // Pointing the search at temp/jvm lets a test decide which other Javas count as installed.
        // 21 is the required major version, and default settings leave the choice on Auto.
        return run_on_runtime(ensure_java_runtime(app, log, core::http::shared_http_client(), settings, 21, {},
                                                 confined_java_search(temp / "jvm")));
    }

    fs::path runtime_root() const { return temp / "appdata" / "runtime"; }

    // Compares whole lines, including the leading blanks, so part of a line does not count as
    // logged.
    bool logged(std::string_view line) const { return std::find(log.begin(), log.end(), line) != log.end(); }

    test::FakeHttpServer server_;
    test::ScopedEndpoints endpoints_;
    test::RecordingAppHandle app{temp / "appdata"};
    // Not cleared between calls, so a test that calls ensure twice finds the lines of both here.
    std::vector<std::string> log;
};

TEST_F(JavaInstallTest, DownloadsChecksUnpacksAndActivatesTheRuntime) {
    const auto archive = tar_fake_jre(temp, "jre.tar.gz");
    serve(archive);
    auto installed = ensure({});
    ASSERT_TRUE(installed) << installed.error();
    const fs::path java = runtime_root() / "java-21" / "bin" / "java";
    EXPECT_EQ(*installed, (JavaCandidate{java.string(), 21}));
    EXPECT_EQ(probe_java_version(java.string()), (JavaProbe{21, true}));
    // The staging folder must have become java-21 and not remain beside it.
    EXPECT_EQ(test::names_in(runtime_root()), (std::vector<std::string>{"java-21"}));
    // The archive's top folder is gone and its content lies directly in java-21. "download" is not
    // part of the archive; it is the folder the archive was stored in.
    EXPECT_EQ(test::names_in(runtime_root() / "java-21"), (std::vector<std::string>{"bin", "download", "lib", "release"}));
    EXPECT_EQ(fs::status(runtime_root() / "java-21" / "lib" / "jspawnhelper").permissions(), fs::perms(0755))
        << "mode kept, setuid dropped";

    const auto requests = server_.requests();
    ASSERT_FALSE(requests.empty());
    // The query narrows the reply to Linux, x64 and the JRE, so the first release returned can be
    // used without further filtering.
    EXPECT_EQ(requests.front().target, "/v3/assets/latest/21/hotspot?os=linux&architecture=x64&image_type=jre");
    EXPECT_EQ(log.front(), "─── Java Search ───────────────────────────");
    for (std::string_view line : {"  Required Java: 21", "  Target Java:   21 (auto)",
                                  "  No Java 21 found locally. Downloading…"}) {
        EXPECT_TRUE(logged(line)) << line;
    }
    EXPECT_TRUE(logged(fmt::format("  Installed: {} (Java 21)", java.string())));
    std::vector<std::string> progress;
    for (const auto& event : app.events()) {
        if (event.name == "launch:progress") progress.push_back(nlohmann::json::parse(event.payload_json).at("message"));
    }
    // The size reads 0 MB because the fake archive is far below one megabyte. The exact list also
    // shows that no progress event comes between these three steps.
    EXPECT_EQ(progress, (std::vector<std::string>{"Fetching Java 21 download URL...", "Downloading Java 21 JRE (0 MB)...",
                                                  "Extracting Java 21 JRE..."}));
}

TEST_F(JavaInstallTest, AnInstalledRuntimeIsFoundAndNothingIsDownloaded) {
    // This Java lies in the launcher's own runtime folder, not in the searched one, so it is
    // reported as local and the network is never asked.
    const auto local = fake_java_home(runtime_root(), "java-21", "21.0.5");
    auto found = ensure({});
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(*found, (JavaCandidate{local.string(), 21}));
    EXPECT_TRUE(logged(fmt::format("  Found (local): {} (Java 21)", local.string())));
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(JavaInstallTest, AReplyWithoutANameStoresTheTarGzAsJre21ZipAndStillUnpacksIt) {
    // Without a name the file is stored under a default that ends in .zip, although its content is
    // a tar.gz. The installation can only succeed if the format is read from the bytes.
    serve(tar_fake_jre(temp, "jre.tar.gz"), std::nullopt, false);
    // A leftover of an interrupted installation is cleared first.
    temp.write("appdata/runtime/.java-21.installing/download/old.part", "partial");
    auto installed = ensure({});
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_TRUE(logged("  Download: jre21.zip (0 MB)"));
    // The folder stays but is empty: the leftover old.part has not been carried over, and the
    // downloaded archive has been removed.
    EXPECT_EQ(test::names_in(runtime_root() / "java-21" / "download"), std::vector<std::string>{});
}

TEST_F(JavaInstallTest, AWrongChecksumFallsBackUnderAutoToACompatibleJava) {
    // Java 22 is newer than the 21 that is asked for. It is not taken at once, as the download is
    // tried first, but it is good enough when that fails.
    const auto java22 = fake_java_home(temp / "jvm", "temurin-22", "22.0.1");
    serve(tar_fake_jre(temp, "jre.tar.gz"), std::string(64, '0'));
    auto fallback = ensure({});
    ASSERT_TRUE(fallback) << fallback.error();
    EXPECT_EQ(*fallback, (JavaCandidate{java22.string(), 22}));
    const auto warning = std::find_if(log.begin(), log.end(), [](const std::string& line) {
        return line.starts_with("  WARNING: Java 21 download failed: Java archive failed its SHA-256 check");
    });
    ASSERT_NE(warning, log.end());
    // Guards the read of the following line, since the warning could be the last one in the log.
    // The fallback has to be announced directly after the reason for it.
    ASSERT_NE(warning + 1, log.end());
    EXPECT_EQ(*(warning + 1), "  Falling back to compatible system Java 22: " + java22.string());
    EXPECT_EQ(test::names_in(runtime_root()), std::vector<std::string>{}) << "no runtime, no staging folder";
}

TEST_F(JavaInstallTest, AWrongChecksumFailsWhenTheSettingsNameTheMajor) {
    fake_java_home(temp / "jvm", "temurin-22", "22.0.1");
    serve(tar_fake_jre(temp, "jre.tar.gz"), std::string(64, '0'));
    settings::Settings settings;
    // Naming the major turns the choice from Auto to exactly 21, so the Java 22 installed above
    // must not be taken and the checksum error comes back as it is.
    settings.java_major_version = 21;
    auto failed = ensure(settings);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("Java archive failed its SHA-256 check")) << failed.error();
    EXPECT_TRUE(logged("  Target Java:   21 (from settings)"));
}

TEST_F(JavaInstallTest, AnUnreachableApiFallsBackOnlyUnderAuto) {
    fake_java_home(temp / "jvm", "temurin-22", "22.0.1");
    // This inner override lies on top of the fixture's endpoints and leads to a local port where
    // no server is expected, so the request fails without leaving the machine.
    const test::ScopedEndpoints closed([](core::http::Endpoints& e) { e.adoptium_api = "https://127.0.0.1:1"; });
    settings::Settings settings;
    settings.java_major_version = 21;
    auto failed = ensure(settings);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("Adoptium API unreachable: ")) << failed.error();
    // Same closed address and same installed Java as above; only the settings differ, so they
    // alone decide between error and fallback.
    EXPECT_TRUE(ensure({})) << "Auto takes the installed Java 22";
}

TEST_F(JavaInstallTest, AReplyThatIsNotAReleaseListFails) {
    // The cases go one step deeper each time: not an array, an array without releases, and a
    // release whose package has a name but no link.
    const std::pair<std::string, std::string> cases[] = {
        {"{}", "Invalid Adoptium API response: expected a JSON array"},
        {"[]", "Adoptium API: no releases found"},
        {R"([{"binary":{"package":{"name":"x.tar.gz"}}}])", "Adoptium API: download URL missing"},
    };
    for (const auto& [body, text] : cases) {
        auto read = read_adoptium_package(body);
        ASSERT_FALSE(read) << body;
        EXPECT_EQ(read.error(), text);
    }
    // A name that leads out of the folder does not make the reply invalid; it is replaced with the
    // default, just as a missing name is. The missing checksum is passed on as absent and is not
    // an error here.
    auto unsafe = read_adoptium_package(R"([{"binary":{"package":{"link":"https://x/y","name":"../evil.zip"}}}])");
    ASSERT_TRUE(unsafe);
    EXPECT_EQ(unsafe->name, "jre21.zip");
    EXPECT_EQ(unsafe->sha256, std::nullopt);
}

// App and log come in as pointers because the coroutine runs after the caller's expression has
// ended: the pointers are copied into its frame, and what they point to must live until the result
// is fetched. The search options are held by value for the same reason.
boost::asio::awaitable<Result<JavaCandidate>> ensure_in_scope(core::AppHandle* app, std::vector<std::string>* log,
                                                              JavaSearchOptions search) {
    auto work = [app, log, search](launch::LaunchStop stop) {
        return ensure_java_runtime(*app, *log, core::http::shared_http_client(), {}, 21, std::move(stop), search);
    };
    co_return co_await launch::run_in_launch_preparation(std::nullopt, std::move(work));
}

TEST_F(JavaInstallTest, ACancelDuringTheDownloadLeavesNoStagingFolder) {
    // At 512 bytes every 20 ms the incompressible 70000 bytes alone take about 137 steps, some 2.7
    // seconds, which leaves time to cancel in the middle of the body.
    serve(tar_fake_jre(temp, "jre.tar.gz"), std::nullopt, true, test::Trickle{.bytes = 512, .every = std::chrono::milliseconds(20)});
    auto pending = java_testing::start_on_runtime(ensure_in_scope(&app, &log, confined_java_search(temp / "jvm")));
    const auto downloading = [&] {
        const auto requests = server_.requests();
        return std::any_of(requests.begin(), requests.end(),
                           [](const auto& r) { return r.path() == jre_download_path; });
    };
    // Waits at most about 15 seconds, 3000 turns of 5 ms. The assertion after it tells a timeout
    // from a download that has begun.
    for (int i = 0; i < 3000 && !downloading(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(downloading());
    // Waits until the cancel is complete, which needs the preparation scope to have ended, so the
    // download has already wound up when its result is fetched below.
    java_testing::run_on_runtime([]() -> boost::asio::awaitable<bool> {
        co_await launch::cancel_launch_preparation();
        co_return true;
    }());
    auto outcome = pending.get();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "LAUNCH_CANCELLED");
    // Neither the staging folder nor a half-filled java-21 may remain, or a later search could
    // take the latter for an installed runtime.
    EXPECT_FALSE(fs::exists(runtime_root() / ".java-21.installing"));
    EXPECT_FALSE(fs::exists(runtime_root() / "java-21"));
}

class JavaArchiveTest : public test::TempDirTest {};

TEST_F(JavaArchiveTest, HostileEntriesWriteNothingOutside) {
    const fs::path work = temp / "src" / "work";
    temp.write("src/escape.txt", "escaped");
    write_fake_java(work / "jre" / "bin" / "java", jvm_banner("21"));
    temp.write("src/outside/pwned.txt", "through the link");
    fs::create_directories(work / "jre" / "lib");
    // Seen from jre/lib, three steps up lead past jre and work to src, so this link points at
    // src/outside, beyond the packed tree.
    fs::create_symlink("../../../outside", work / "jre" / "lib" / "out");
    fs::create_symlink("/etc", work / "jre" / "lib" / "abs");
    // The harmless counterpart: ../bin seen from lib stays within the runtime, so this link must
    // survive.
    fs::create_symlink("../bin", work / "jre" / "lib" / "in");
    // java is packed before java-copy, so tar stores the second as a hard link to the first and
    // the extraction has to recreate it.
    fs::create_hard_link(work / "jre" / "bin" / "java", work / "jre" / "bin" / "java-copy");
    const fs::path absolute = temp / "src" / "absolute.txt";
    temp.write("src/absolute.txt", "absolute name");
    const fs::path archive = temp / "hostile.tar.gz";
    // The P option keeps leading slashes and ".." parts, which tar would otherwise strip. The
    // order matters too: the link jre/lib/out comes before the file named below it, so a link
    // created at once would carry that file outside.
    run_tool_ok({"tar", "-czPf", archive.string(), "jre/bin/java", "jre/bin/java-copy", "jre/../../escape.txt",
                 absolute.string(), "jre/lib/out", "jre/lib/out/pwned.txt", "jre/lib/abs", "jre/lib/in"},
                work);

    // Two folders above the destination catch an escape at either depth. With the top folder
    // stripped, ../../escape.txt would land in d1; with it kept, in d2.
    const fs::path dest = temp / "d1" / "d2" / "dest";
    fs::create_directories(dest);
    ASSERT_TRUE(extract_java_runtime(archive, dest));
    EXPECT_EQ(test::names_in(temp / "d1"), (std::vector<std::string>{"d2"})) << "\"..\" entries are skipped";
    EXPECT_EQ(test::names_in(temp / "d1" / "d2"), (std::vector<std::string>{"dest"}));
    // Only the leading slash is lost, so an entry named /tmp/x would be stored as tmp/x below the
    // destination.
    EXPECT_EQ(test::TempDir::read(dest / absolute.relative_path()), "absolute name") << "an absolute name lands inside";
    // The status is taken without following links, or a link to an outside folder would pass as a
    // folder as well. The real folder exists because pwned.txt needed a parent.
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(dest / "lib" / "out"))) << "the outward link never appears";
    EXPECT_FALSE(fs::exists(fs::symlink_status(dest / "lib" / "abs")));
    EXPECT_TRUE(fs::is_symlink(dest / "lib" / "in"));
    // Both names must lead to one and the same file; a copy with equal content would not be
    // enough.
    EXPECT_TRUE(fs::equivalent(dest / "bin" / "java", dest / "bin" / "java-copy"));
    EXPECT_EQ(probe_java_version((dest / "bin" / "java").string()), (JavaProbe{21, true}));
}

TEST_F(JavaArchiveTest, ALinkThatLeadsOutThroughAnotherLinkIsRemoved) {
    const fs::path work = temp / "src";
    fs::create_directories(work / "jre" / "a" / "b");
    fs::create_symlink("..", work / "jre" / "a" / "b" / "up");
    // up already points to jre/a, so this link is really created as jre/a/up2, while tar records
    // it under a/b/up/up2. Judged by that name, ../.. leads to a and looks harmless. Written
    // through up it lies in a, from where ../.. leaves the destination. The check therefore has to
    // follow the real location.
    fs::create_symlink("../..", work / "jre" / "a" / "b" / "up" / "up2");
    const fs::path archive = temp / "links.tar.gz";
    run_tool_ok({"tar", "-czPf", archive.string(), "jre/a/b/up", "jre/a/b/up/up2"}, work);
    const fs::path dest = temp / "dest";
    fs::create_directories(dest);
    ASSERT_TRUE(extract_java_runtime(archive, dest));
    EXPECT_TRUE(fs::is_symlink(dest / "a" / "b" / "up"));
    // Looks where the link would really land, again without following it, so that a dangling link
    // would be noticed too.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dest / "a" / "up2")));
}

TEST_F(JavaArchiveTest, AZipIsToldByItsFirstBytesAndKeepsModes) {
    const fs::path root = stage_fake_jre(temp, "zip-tree");
    const fs::path archive = temp / "runtime.tar.gz";  // the name says tar.gz; the bytes say zip
    // The y option stores symbolic links as links, and zip records the Unix modes that are checked
    // below.
    run_tool_ok({"zip", "-r", "-q", "-y", archive.string(), std::string(jre_top)}, root);
    const fs::path dest = temp / "dest";
    fs::create_directories(dest);
    ASSERT_TRUE(extract_java_runtime(archive, dest));
    EXPECT_EQ(probe_java_version((dest / "bin" / "java").string()), (JavaProbe{21, true}));
    // The setuid bit is dropped here just as with tar, while the execute bits remain.
    EXPECT_EQ(fs::status(dest / "lib" / "jspawnhelper").permissions(), fs::perms(0755));
    EXPECT_EQ(test::TempDir::read(dest / "lib" / "modules").size(), 70000u);
}

TEST_F(JavaArchiveTest, AnythingElseIsRefused) {
    temp.write("junk.bin", "not an archive");
    fs::create_directories(temp / "dest");
    EXPECT_FALSE(extract_java_runtime(temp / "junk.bin", temp / "dest"));
    // The refusal comes before anything is written, so the destination is still empty.
    EXPECT_EQ(test::names_in(temp / "dest"), std::vector<std::string>{});
}

}  // namespace
}  // namespace ruvo::versions
