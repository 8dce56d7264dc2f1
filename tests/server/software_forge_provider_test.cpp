// Forge and NeoForge builds and installers from loopback fakes of their hosts: the build chosen
// for a Minecraft version, and an installer taken only when its checksum and profile agree.
#include <string>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/digest.hpp"
#include "core/http/clients.hpp"
#include "core/http/provider_client.hpp"
#include "server/software/forge_installers.hpp"
#include "software_installer_fixture.hpp"
#include "support/fake_game.hpp"
#include "support/fake_http_server.hpp"
#include "support/result_text.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::server::software {
namespace {

using test::error_of;
using test::FakeHttpServer;
using test::FakeResponse;

TEST(NeoForgeVersions, PrefixOfTheMinecraftVersion) {
    const struct {
        const char* minecraft;
        const char* prefix;  // or the error
    } cases[] = {
        {"1.21.1", "21.1."}, {"1.20.4", "20.4."}, {"1.21", "21.0."}, {"1.21.1.5", "21.1."},
        {"26.1", "26.1."},   {"1", "Unsupported NeoForge version."},
    };
    for (const auto& c : cases) {
        const auto prefix = neoforge_version_prefix(c.minecraft);
        EXPECT_EQ(prefix ? *prefix : prefix.error(), c.prefix) << c.minecraft;
    }
}

// The last part must be compared as a number. As text "21.1.9" would beat "21.1.10", which is why
// that pair appears in both orders. For equal numbers the later entry wins and keeps its own
// spelling, so 07 followed by 7 gives "21.1.7".
TEST(NeoForgeVersions, TheGreatestPlainBuildWithThePrefix) {
    const auto metadata = [](std::string versions) {
        return "<metadata><versioning><versions>" + versions + "</versions></versioning></metadata>";
    };
    // In the last case the metadata bypasses the wrapper and has no closing tags, so a version
    // must also end where the next tag opens: the text 21.1.4 is taken up to the following "<".
    const struct {
        const char* name;
        std::string metadata;
        const char* prefix;
        const char* chosen;  // or the error
    } cases[] = {
        {"numeric last part", metadata("<version>21.1.10</version><version>21.1.9</version>"), "21.1.", "21.1.10"},
        {"9 before 10", metadata("<version>21.1.9</version><version>21.1.10</version>"), "21.1.", "21.1.10"},
        {"suffixes never", metadata("<version>21.1.5</version><version>21.1.77-beta</version><version>21.1.80a</version>"),
         "21.1.", "21.1.5"},
        {"other versions left out", metadata("<version>21.10.3</version><version>21.1.2</version><version>20.4.99</version>"),
         "21.1.", "21.1.2"},
        {"equals: the later", metadata("<version>21.1.07</version><version>21.1.7</version>"), "21.1.", "21.1.7"},
        {"no candidate", metadata("<version>21.1.2-beta</version>"), "21.1.", "No stable NeoForge build exists for this Minecraft version."},
        {"a snapshot never matches", metadata("<version>21.1.2</version>"), "24w14a.",
         "No stable NeoForge build exists for this Minecraft version."},
        {"no closing tag", "<version>21.1.4<version>21.1.3", "21.1.", "21.1.4"},
    };
    for (const auto& c : cases) {
        const auto chosen = choose_neoforge_version(c.metadata, c.prefix);
        // The chosen version and the error text share one column, so a case that fails where it
        // should succeed prints the error it got.
        EXPECT_EQ(chosen ? *chosen : chosen.error(), c.chosen) << c.name;
    }
}

// Runs the resolvers and the installer download against three loopback hosts. The hosts are kept
// apart so that a request sent to the wrong one finds no route there.
class LoaderProviderTest : public test::TempDirTest {
protected:
    // A function that returns a value cannot use ASSERT, so a failed build is recorded with EXPECT
    // and a default client is returned to let the test go on.
    core::http::HttpClient client() const {
        auto built = core::http::download_http_client();
        EXPECT_TRUE(built) << built.error();
        return built ? *built : core::http::HttpClient();
    }

    FakeHttpServer files{{.https = true, .hosts = {"files.forge.test"}, .default_port = true}};
    FakeHttpServer forge_maven{{.https = true, .hosts = {"maven.forge.test"}, .default_port = true}};
    FakeHttpServer neo_maven{{.https = true, .hosts = {"maven.neoforged.test"}, .default_port = true}};
    // The callback uses the three servers through this, so they have to be declared above this
    // member: members are initialised in declaration order.
    test::ScopedEndpoints endpoints{[this](core::http::Endpoints& e) {
        // Comes before the fakes are applied and the three addresses set, so that only what this
        // test opens afterwards is meant to be reachable.
        test::close_every_endpoint(e);
        files.apply_to(e);
        forge_maven.apply_to(e);
        neo_maven.apply_to(e);
        e.forge_files = "https://files.forge.test";
        e.forge_maven = "https://maven.forge.test";
        e.neoforge_maven = "https://maven.neoforged.test";
    }};
};

// With both promotions present, 47.2.0 wins over the newer 47.3.0 because it is the recommended
// one. A recommended entry that is a number rather than a string is passed over in favour of
// latest. Promotions of the wrong shape give the same error as a version without builds, and a
// build with a path in it, "../47", is refused before it can become part of a URL or folder.
TEST_F(LoaderProviderTest, ForgeTakesTheRecommendedElseTheLatestPromotion) {
    const struct {
        const char* name;
        nlohmann::json promotions;
        const char* version;  // or the error
    } cases[] = {
        {"recommended first", {{"promos", {{"1.20.1-latest", "47.3.0"}, {"1.20.1-recommended", "47.2.0"}}}}, "1.20.1-47.2.0"},
        {"latest alone", {{"promos", {{"1.20.1-latest", "47.3.0"}}}}, "1.20.1-47.3.0"},
        {"a number counts as missing", {{"promos", {{"1.20.1-recommended", 47}, {"1.20.1-latest", "47.3.1"}}}}, "1.20.1-47.3.1"},
        {"neither", {{"promos", {{"1.19.4-latest", "45.0.0"}}}}, "No Forge build exists for this Minecraft version."},
        {"promos no object", {{"promos", "x"}}, "No Forge build exists for this Minecraft version."},
        {"not an object", nlohmann::json::array(), "No Forge build exists for this Minecraft version."},
        {"an unsafe build", {{"promos", {{"1.20.1-latest", "../47"}}}}, "Invalid server file or folder name."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case registers the same route again, so the answer of the case before it is
        // replaced.
        files.route("GET", "/net/minecraftforge/forge/promotions_slim.json", FakeResponse{.body = c.promotions.dump()});
        const auto build = resolve_forge_installer(client(), "1.20.1");
        ASSERT_EQ(build ? build->version : build.error(), c.version);
        // A case that expects an error has matched it above and holds no build to look into.
        if (!build) continue;
        // Forge puts the Minecraft version in front of the build, and the joined form
        // 1.20.1-47.2.0 appears in both the folder and the file name.
        EXPECT_EQ(build->installer_url, "https://maven.forge.test/net/minecraftforge/forge/" + build->version + "/forge-" +
                                            build->version + "-installer.jar");
        EXPECT_EQ(build->library_folder, "libraries/net/minecraftforge/forge/" + build->version);
    }
}

TEST_F(LoaderProviderTest, NeoForgeReadsTheMavenMetadata) {
    neo_maven.route("GET", "/releases/net/neoforged/neoforge/maven-metadata.xml",
                    FakeResponse{.body = "<versions><version>21.1.9</version><version>21.1.10</version></versions>"});
    const auto build = resolve_neoforge_installer(client(), "1.21.1");
    ASSERT_TRUE(build) << build.error();
    EXPECT_EQ(build->installer_url,
              "https://maven.neoforged.test/releases/net/neoforged/neoforge/21.1.10/neoforge-21.1.10-installer.jar");
    EXPECT_EQ(build->library_folder, "libraries/net/neoforged/neoforge/21.1.10");
    // One byte over the limit, and only blanks. Had the body been read in full it would hold no
    // version, so the size error shows that the limit was what stopped it.
    neo_maven.route("GET", "/releases/net/neoforged/neoforge/maven-metadata.xml",
                    FakeResponse{.body = std::string(neoforge_metadata_limit + 1, ' ')});
    EXPECT_EQ(error_of(resolve_neoforge_installer(client(), "1.21.1")), core::http::download_too_large_text);
}

// Every rejected jar of a later stage comes with its correct digest, so a case like "no profile"
// passes the checksum and can fail only at the stage it names.
TEST_F(LoaderProviderTest, AnInstallerIsTakenOnlyWhenItsChecksumAndProfileAgree) {
    // The fake installer is compiled from Java source when the jar is made, so the test cannot run
    // without the JDK.
    if (!test::have_fake_game_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    const std::string installer = test::fake_installer_jar(temp, {});
    const std::string other_version = test::fake_installer_jar(temp, {.minecraft = "1.20.2"});
    const std::string sha1 = *core::digest_hex(installer, "sha1");
    std::string upper = sha1;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A readable zip without an install profile, which separates a missing profile from a file
    // that is no zip at all.
    const std::string no_profile = test::TempDir::read(test::info_zip(temp, "plain.jar", {{"a.txt", "a"}}));
    const struct {
        const char* name;
        std::string jar;
        std::string checksum;
        std::string error;  // empty: written
    } cases[] = {
        {"digest and file name", installer, sha1 + "  forge-installer.jar\n", ""},
        {"upper-case digest", installer, upper, ""},
        {"another digest", installer, std::string(40, 'a'), "Download failed its checksum verification."},
        {"white space only", installer, " \n\t ", "Missing installer checksum."},
        {"checksum too large", installer, std::string(1025, 'a'), std::string(core::http::download_too_large_text)},
        {"installer too large", std::string(installer_limit + 1, 'x'), sha1, std::string(core::http::download_too_large_text)},
        {"no zip", "not a zip", *core::digest_hex("not a zip", "sha1"), "Installer is not a JAR."},
        {"no profile", no_profile, *core::digest_hex(no_profile, "sha1"), "Installer metadata is missing."},
        {"another Minecraft", other_version, *core::digest_hex(other_version, "sha1"),
         "Installer does not match your Minecraft version."},
    };
    // The installer URL has to lie under a configured Maven host. The digest is fetched from the
    // same URL with ".sha1" added, which is why two routes are set per case.
    const InstallerBuild build{"1.20.1-47.2.0", neo_maven.url("/i/forge-installer.jar"), std::string(test::forge_library)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        neo_maven.route("GET", "/i/forge-installer.jar", FakeResponse{.body = c.jar});
        neo_maven.route("GET", "/i/forge-installer.jar.sha1", FakeResponse{.body = c.checksum});
        // Each case gets its own folder. In a shared one, the installer.jar of an earlier success
        // would break the check that a refused jar leaves no file.
        const auto staging = temp / c.name;
        std::filesystem::create_directories(staging);
        const auto fetched = fetch_verified_installer(client(), build, "1.20.1", staging);
        if (c.error.empty()) {
            ASSERT_EQ(error_of(fetched), "(success)");
            EXPECT_EQ(test::TempDir::read(staging / "installer.jar"), c.jar);
        } else {
            EXPECT_EQ(error_of(fetched), c.error);
            EXPECT_FALSE(std::filesystem::exists(staging / "installer.jar"));
        }
    }
    // This host is configured as forge_files, yet an installer may not come from it: being a known
    // endpoint is not enough, it has to be one that serves installers.
    const InstallerBuild elsewhere{"1.20.1-47.2.0", files.url("/i/forge-installer.jar"), std::string(test::forge_library)};
    EXPECT_EQ(error_of(fetch_verified_installer(client(), elsewhere, "1.20.1", temp.path())),
              core::http::outside_provider_endpoints_text);
}

}  // namespace
}  // namespace ruvo::server::software
