/*
 * Covers the installer that fetches an official server jar and builds its folder, along with the
 * address check and progress counter it relies on. A run logs its first line, reads the manifest
 * and the version record, judges them, downloads the jar into staging, verifies it and only then
 * puts the finished folder in place. The fixture replaces Mojang's hosts with a fake whose replies
 * can be edited, failed or held, so each test can break one step. Most failure tests check both
 * the exact message and that nothing is left in the servers folder.
 */
#include "server/process/install_official.hpp"

#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/digest.hpp"
#include "server/process/official_address.hpp"
#include "server/process/official_jar.hpp"
#include "support/fake_mojang_services.hpp"
#include "support/result_text.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::server {
namespace {

namespace fs = std::filesystem;
using test::FakeMojangServices;
using OrderedJson = nlohmann::ordered_json;

TEST(CheckOfficialDownloadUrl, AcceptsOnlyMojangsHttpsHosts) {
    const std::string outside(outside_official_hosts_text);
    const std::string invalid(invalid_official_url_text);
    // An empty second field means the address is accepted. The host must match exactly: a longer
    // name that merely starts with it, the bare parent domain, or the host name inside the path
    // are refused. Even an empty "?" or "#" counts as a query or fragment. The "invalid" text is
    // kept for input with no scheme or no host.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"https://piston-data.mojang.com/v1/objects/ab/server.jar", ""},
        {"https://piston-meta.mojang.com/mc/game/version_manifest_v2.json", ""},
        {"https://launcher.mojang.com/v1/objects/ab/server.jar", ""},
        {"https://piston-data.mojang.com:443/server.jar", ""},
        {"HTTPS://PISTON-DATA.Mojang.COM/server.jar", ""},
        {"https://piston-data.mojang.com:8443/server.jar", outside},
        {"http://piston-data.mojang.com/server.jar", outside},
        {"https://user@piston-data.mojang.com/server.jar", outside},
        {"https://:pw@piston-data.mojang.com/server.jar", outside},
        {"https://piston-data.mojang.com/server.jar?x=1", outside},
        {"https://piston-data.mojang.com/server.jar?", outside},
        {"https://piston-data.mojang.com/server.jar#", outside},
        {"https://mojang.com/server.jar", outside},
        {"https://piston-data.mojang.com.example/server.jar", outside},
        {"https://evil.test/piston-data.mojang.com/server.jar", outside},
        {"https://", invalid},
        {"piston-data.mojang.com/server.jar", invalid},
        {"", invalid},
    };
    for (const auto& [address, error] : cases) {
        const auto checked = check_official_download_url(address);
        if (error.empty()) {
            EXPECT_TRUE(checked) << address << ": " << checked.error();
        } else {
            EXPECT_EQ(test::error_of(checked), error) << address;
        }
    }
    // The checked address comes back normalised: scheme and host in lower case, and port 443
    // dropped because it is the https default.
    EXPECT_EQ(check_official_download_url("HTTPS://PISTON-DATA.Mojang.COM:443/a").value(),
              "https://piston-data.mojang.com/a");
}

TEST(DownloadPercent, ReportsEveryTenPointsPast) {
    DownloadPercent percent(100);
    std::vector<unsigned> lines;
    // With a total of 100 the byte counts are percentages. 7 is too early, 12 is reported, 19 is
    // within ten points of it, and 22 is reported. The jump to 100 gives one line, with no
    // catching up for 30 to 90, and the lines carry the real value, not a rounded ten.
    for (std::uint64_t received : {7, 12, 19, 22, 100}) {
        if (auto due = percent.next(received)) lines.push_back(*due);
    }
    EXPECT_EQ(lines, (std::vector<unsigned>{12, 22, 100}));
}

// One installer run against the fake, with its console lines.
class OfficialInstall : public ::testing::Test {
protected:
    // The version list is a parameter so that a derived fixture can publish other releases. The
    // endpoints read from mojang, so mojang must stay declared first.
    explicit OfficialInstall(std::vector<std::string> versions = {"1.20.1"})
        : mojang({.versions = std::move(versions), .default_port = true}),
          endpoints([this](auto& e) { mojang.apply_to(e); }) {}

    // The log callback captures the fixture, so a request must not outlive it. The config callback
    // returns a short marker, "<sha1> <java>", instead of real JSON, which lets a test prove that
    // its text lands unchanged in ruvo-server.json.
    OfficialInstallRequest request(std::string version = "1.20.1") {
        return {.version = std::move(version),
                .server_dir = servers / "local",
                .port = 25570,
                .log = [this](std::string line) {
                    // One test runs the installer on another thread, so the lines are guarded.
                    std::lock_guard lock(mutex);
                    lines.push_back(std::move(line));
                },
                .config_json = [](const InstalledJar& jar) -> Result<std::string> {
                    return fmt::format("{} {}", jar.sha1, jar.java_major);
                }};
    }

    Result<InstalledJar> install(std::string version = "1.20.1") { return install_official_files(request(version)); }

    // Returns a copy, so the caller can walk the lines without holding the lock.
    std::vector<std::string> console() {
        std::lock_guard lock(mutex);
        return lines;
    }

    std::string jar_path(std::string_view version = "1.20.1") { return mojang.server_jar_path(version); }

    // Changes only the record of 1.20.1, the version that install() picks by default.
    void edit(const std::function<void(OrderedJson&)>& change) { mojang.edit_version("1.20.1", change); }

    FakeMojangServices mojang;
    test::ScopedEndpoints endpoints;
    test::TempDir home;
    fs::path servers = home / "servers";
    std::mutex mutex;
    std::vector<std::string> lines;
};

TEST_F(OfficialInstall, BuildsTheWholeFolderAndLeavesNothingBeside) {
    const auto installed = install();
    ASSERT_TRUE(installed) << installed.error();
    const auto dir = servers / "local";
    const std::string jar = mojang.served(jar_path());
    EXPECT_EQ(test::TempDir::read(dir / "server.jar"), jar);
    EXPECT_EQ(installed->sha1, core::digest_hex(jar, "sha1").value());
    EXPECT_EQ(installed->java_major, 17u);
    EXPECT_EQ(test::TempDir::read(dir / "server.properties"),
              "# Managed by RUVO Local Hosting\nserver-ip=127.0.0.1\nserver-port=25570\nonline-mode=true\n"
              "enable-rcon=false\nenable-query=false\nenable-jmx-monitoring=false\n"
              "management-server-enabled=false\nmax-players=8\nview-distance=8\nsimulation-distance=6\n"
              "motd=RUVO Local Server\n");
    // A comment of 42 characters, "eula=true" with 9, and two newlines make 53 bytes.
    EXPECT_EQ(test::TempDir::read(dir / "eula.txt").size(), 53u);
    EXPECT_EQ(test::TempDir::read(dir / "ruvo-server.json"), installed->sha1 + " 17");
    // The staging folder must be gone, or it would be listed next to "local".
    EXPECT_EQ(test::names_in(servers), (std::vector<std::string>{"local"}));
    const auto log = console();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.front(), "Downloading official Minecraft 1.20.1 server\u2026");
    EXPECT_EQ(log.back(), "Downloading server: 100%");
    for (std::size_t i = 1; i < log.size(); ++i) EXPECT_TRUE(log[i].starts_with("Downloading server: ")) << log[i];
    // The address check demands port 443: nothing was asked for on another.
    EXPECT_EQ(mojang.count(FakeMojangServices::manifest_path()), 1u);
}

class OfficialInstallOlderAndNewer : public OfficialInstall {
protected:
    OfficialInstallOlderAndNewer() : OfficialInstall({"1.8.9", "26.2"}) {}
};

TEST_F(OfficialInstallOlderAndNewer, TakesEachVersionsJavaAndHost) {
    EXPECT_NE(jar_path("1.8.9").find("/server.jar"), std::string::npos);
    // This older release is served from launcher.mojang.com, so installing it also exercises that
    // host.
    EXPECT_NE(mojang.version_record("1.8.9")["downloads"]["server"].value("url", "").find("launcher.mojang.com"),
              std::string::npos);
    const auto older = install("1.8.9");
    ASSERT_TRUE(older) << older.error();
    EXPECT_EQ(older->java_major, 8u);
    // Both installs use the same target folder, so the first must be cleared away.
    fs::remove_all(servers / "local");
    const auto newer = install("26.2");
    ASSERT_TRUE(newer) << newer.error();
    EXPECT_EQ(newer->java_major, 25u);
}

TEST_F(OfficialInstall, RefusesWhatIsNotAPublishedRelease) {
    EXPECT_EQ(test::error_of(install("26.3-snapshot-9")), "Choose an official Minecraft release.");
    EXPECT_EQ(test::error_of(install("9.9.9")), "Choose an official Minecraft release.");
    // The release check comes before any folder is created, though after the first console line,
    // which is why the log below still names both versions.
    EXPECT_FALSE(fs::exists(servers));
    EXPECT_EQ(console(), (std::vector<std::string>{"Downloading official Minecraft 26.3-snapshot-9 server\u2026",
                                                   "Downloading official Minecraft 9.9.9 server\u2026"}));
}

TEST_F(OfficialInstall, JudgesTheVersionMetadata) {
    struct Case {
        std::string what;
        std::function<void(OrderedJson&)> change;
        std::string error;  // empty: installs
        std::uint32_t java = 0;
    };
    const std::string invalid = "Invalid official server download metadata.";
    const std::string java = "This server's Java version is not supported yet.";
    const std::string no_server = "No official server is available for this version.";
    const std::string unreadable = "Minecraft metadata could not be read.";
    const std::string integrity(jar_integrity_text);
    // The return type is spelled out as a reference; without it the lambda would return a copy and
    // the edits would be lost.
    auto server = [](OrderedJson& r) -> OrderedJson& { return r["downloads"]["server"]; };
    // Java 8 to 30 is accepted, with 7 and 31 just outside, and a missing or null entry counts as
    // 8. A negative number or text where a number belongs fails while reading, so it gives the
    // "could not be read" message and not the range message. A size of 268435456 bytes, exactly
    // 256 MiB, passes the metadata check and fails later because the served jar is much smaller;
    // one byte more is refused at once.
    const std::vector<Case> cases{
        {"no javaVersion", [](OrderedJson& r) { r.erase("javaVersion"); }, "", 8},
        {"javaVersion null", [](OrderedJson& r) { r["javaVersion"] = nullptr; }, "", 8},
        {"java 30", [](OrderedJson& r) { r["javaVersion"]["majorVersion"] = 30; }, "", 30},
        {"java 7", [](OrderedJson& r) { r["javaVersion"]["majorVersion"] = 7; }, java},
        {"java 31", [](OrderedJson& r) { r["javaVersion"]["majorVersion"] = 31; }, java},
        {"java negative", [](OrderedJson& r) { r["javaVersion"]["majorVersion"] = -17; }, unreadable},
        {"no server", [](OrderedJson& r) { r["downloads"].erase("server"); }, no_server},
        {"server null", [](OrderedJson& r) { r["downloads"]["server"] = nullptr; }, no_server},
        {"no downloads", [](OrderedJson& r) { r.erase("downloads"); }, unreadable},
        {"another id", [](OrderedJson& r) { r["id"] = "1.20.2"; }, "Minecraft metadata does not match the selected version."},
        {"size 0", [&](OrderedJson& r) { server(r)["size"] = 0; }, invalid},
        {"size over 256 MiB", [&](OrderedJson& r) { server(r)["size"] = 268435457; }, invalid},
        {"size 256 MiB", [&](OrderedJson& r) { server(r)["size"] = 268435456; }, integrity},
        {"size as text", [&](OrderedJson& r) { server(r)["size"] = "12"; }, unreadable},
        {"sha1 of 39", [&](OrderedJson& r) { server(r)["sha1"] = std::string(39, 'a'); }, invalid},
        {"sha1 of 41", [&](OrderedJson& r) { server(r)["sha1"] = std::string(41, 'a'); }, invalid},
        {"sha1 with g", [&](OrderedJson& r) { server(r)["sha1"] = "g" + std::string(39, 'a'); }, invalid},
        {"sha1 upper case",
         [&](OrderedJson& r) {
             std::string sha1 = server(r)["sha1"];
             // The cast to unsigned char is needed because toupper is undefined for negative
             // values. An upper-case hash must still match the downloaded bytes.
             for (auto& c : sha1) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             server(r)["sha1"] = sha1;
         },
         "", 17},
        {"jar elsewhere", [&](OrderedJson& r) { server(r)["url"] = "https://files.example.test/server.jar"; },
         std::string(outside_official_hosts_text)},
    };
    // Each row starts from this copy, so one row's damage does not carry over to the next.
    const OrderedJson original = mojang.version_record("1.20.1");
    for (const auto& c : cases) {
        edit([&](OrderedJson& r) {
            r = original;
            c.change(r);
        });
        const auto installed = install();
        if (c.error.empty()) {
            ASSERT_TRUE(installed) << c.what << ": " << installed.error();
            EXPECT_EQ(installed->java_major, c.java) << c.what;
            EXPECT_EQ(installed->sha1, core::digest_hex(mojang.served(jar_path()), "sha1").value()) << c.what;
        } else {
            EXPECT_EQ(test::error_of(installed), c.error) << c.what;
        }
        // Clears a successful install, which would otherwise block the next row. What remains must
        // be empty, or the servers folder may not exist at all when the metadata was refused
        // before any folder was made.
        fs::remove_all(servers / "local");
        EXPECT_TRUE(!fs::exists(servers) || test::names_in(servers).empty()) << c.what;
    }
}

TEST_F(OfficialInstall, ReadsMetadataUpToFourMebibytes) {
    const std::string record = mojang.version_record("1.20.1").dump();
    const std::string path = mojang.version_path("1.20.1");
    // Trailing spaces keep the JSON valid, so only the length differs between the two halves:
    // 4194304 bytes, 4 MiB, is still read, and one more is too large.
    mojang.publish(path, record + std::string(4194304 - record.size(), ' '));
    const auto exact = install();
    ASSERT_TRUE(exact) << exact.error();
    fs::remove_all(servers);
    mojang.publish(path, record + std::string(4194305 - record.size(), ' '));
    EXPECT_EQ(test::error_of(install()), "Minecraft metadata is too large.");
}

TEST_F(OfficialInstall, RefusesARepeatedKey) {
    const std::string record = mojang.version_record("1.20.1").dump();
    // substr(1) drops the opening brace, so the record now has "id" twice with the same value. A
    // parser that simply keeps the last one would accept it; here the repetition itself is
    // refused.
    mojang.publish(mojang.version_path("1.20.1"), "{\"id\":\"1.20.1\"," + record.substr(1));
    EXPECT_EQ(test::error_of(install()), "Minecraft metadata could not be read.");
}

TEST_F(OfficialInstall, NamesTheServicesStatus) {
    mojang.fail(FakeMojangServices::manifest_path(), 503);
    EXPECT_EQ(test::error_of(install()), "Minecraft download service returned an error: 503 Service Unavailable");
    // Clears the manifest failure so that the run gets as far as the version record. A redirect
    // there is not reported as a service status but as unreadable metadata.
    mojang.fail(FakeMojangServices::manifest_path(), 0);
    mojang.fail(mojang.version_path("1.20.1"), 302);
    EXPECT_EQ(test::error_of(install()), "Minecraft metadata could not be read.");
}

TEST_F(OfficialInstall, RefusesABadJarAndRemovesItsStaging) {
    struct Case {
        std::string what;
        std::function<void()> serve;
        std::string error;
    };
    const std::string jar = mojang.served(jar_path());
    // The extra byte exceeds the size given in the metadata and has its own message. A short file,
    // or one with the right length and a changed first byte, is caught by the integrity check. A
    // 404 passes on the service's status text, while a 302 counts as a bad jar.
    const std::vector<Case> cases{
        {"404", [&] { mojang.fail(jar_path(), 404); }, "404 Not Found"},
        {"302", [&] { mojang.fail(jar_path(), 302); }, std::string(jar_integrity_text)},
        {"one byte long", [&] { mojang.publish(jar_path(), jar + "x"); }, std::string(jar_too_large_text)},
        {"one byte short", [&] { mojang.publish(jar_path(), jar.substr(1)); }, std::string(jar_integrity_text)},
        {"same size, other bytes", [&] { mojang.publish(jar_path(), "x" + jar.substr(1)); },
         std::string(jar_integrity_text)},
    };
    for (const auto& c : cases) {
        c.serve();
        EXPECT_EQ(test::error_of(install()), c.error) << c.what;
        EXPECT_EQ(test::names_in(servers), std::vector<std::string>{}) << c.what;
        // Rows change either the status or the content, so both are put back. The install after
        // the loop then shows that earlier failures do not hinder a good one.
        mojang.fail(jar_path(), 0);
        mojang.publish(jar_path(), jar);
    }
    const auto again = install();
    EXPECT_TRUE(again) << again.error();
}

TEST_F(OfficialInstall, SaysWhenAHostGaveNoAnswer) {
    // A "host:port" entry ahead of the fake's sends that host to a closed local port.
    test::ScopedEndpoints offline([this](auto& e) {
        mojang.apply_to(e);
        e.host_map.insert(e.host_map.begin(), "piston-data.mojang.com:9");
    });
    EXPECT_EQ(test::error_of(install()), jar_unreachable_text);
    EXPECT_EQ(test::names_in(servers), std::vector<std::string>{});
    // The metadata is fetched before the jar, so blocking this host gives the general connection
    // message and not the jar's own.
    test::ScopedEndpoints no_meta([this](auto& e) {
        mojang.apply_to(e);
        e.host_map.insert(e.host_map.begin(), "piston-meta.mojang.com:9");
    });
    EXPECT_EQ(test::error_of(install()), "Could not reach Mojang. Check your connection and try again.");
}

TEST_F(OfficialInstall, LeavesAFolderThatAppearedMidwayAlone) {
    // Holding the jar reply stops the installer in the middle of its download, which gives the
    // test a fixed moment to create the folder.
    mojang.hold(jar_path());
    auto running = std::async(std::launch::async, [this] { return install(); });
    // Without this wait the folder might be created before the run had reached the download.
    ASSERT_TRUE(mojang.wait_until_held(jar_path()));
    fs::create_directories(servers / "local");
    home.write("servers/local/mine.txt", "someone else's");
    mojang.release(jar_path());
    EXPECT_EQ(test::error_of(running.get()), "The server directory appeared during setup; nothing was overwritten.");
    // The installer removes its own staging but leaves the other folder and its file as they were.
    EXPECT_EQ(test::names_in(servers), (std::vector<std::string>{"local"}));
    EXPECT_EQ(test::names_in(servers / "local"), (std::vector<std::string>{"mine.txt"}));
}

TEST_F(OfficialInstall, CreatesMissingParentsButNeedsOne) {
    auto deep = request();
    // Neither "a" nor "b" exists yet; both are created on the way.
    deep.server_dir = home / "a" / "b" / "server";
    EXPECT_TRUE(install_official_files(deep));
    EXPECT_TRUE(fs::exists(home / "a" / "b" / "server" / "server.jar"));
    auto bare = request();
    // A bare name has no parent path, so it is refused instead of being resolved against the
    // working directory.
    bare.server_dir = "server";
    EXPECT_EQ(test::error_of(install_official_files(bare)), "Invalid server directory.");
}

}  // namespace
}  // namespace ruvo::server
