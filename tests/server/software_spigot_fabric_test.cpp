// The two server JARs that are taken whole: a Spigot JAR the player built, inspected for its
// server and its exact version, and Fabric meta's launcher, chosen by the lists' first stable
// entries and refused when its bytes are no JAR.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/http/clients.hpp"
#include "core/http/provider_client.hpp"
#include "server/software/fabric_launcher.hpp"
#include "server/software/spigot_jar.hpp"
#include "support/fake_http_server.hpp"
#include "support/result_text.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::server::software {
namespace {

namespace fs = std::filesystem;
using OrderedJson = nlohmann::ordered_json;
using test::error_of;
using test::FakeHttpServer;
using test::FakeResponse;

// A JAR holding an entry of this name is handled as a plain Spigot server. The fixtures give it
// contents such as "class" or "c", so the name alone has to be enough.
constexpr const char* bukkit_main_class = "org/bukkit/craftbukkit/Main.class";

// Builds each archive on disk with Python's zip writer and hands it back as bytes, so the result
// of one zip() call can be an entry's content in another. That is how a bundler with a nested
// server JAR is made.
class SpigotJar : public test::TempDirTest {
protected:
    // Entries in the order given: the directory order decides which nested JAR is taken.
    std::string zip(const test::FileList& files) {
        // A vector keeps the caller's order and lets a name stand for a folder entry such as
        // "META-INF/versions/".
        std::vector<test::PyEntry> entries;
        for (const auto& [name, content] : files) entries.push_back({name, content});
        // The counter gives each archive a file name of its own, since one test builds many in the
        // same temp folder.
        return test::TempDir::read(test::python_zip(temp, "jar-" + std::to_string(++made) + ".jar", entries));
    }
    // The text is taken up to its first NUL. A pointer from c_str() of a temporary is fine here,
    // as it lives until the calling expression ends.
    std::string spigot(const char* version_json) {
        return zip({{bukkit_main_class, "class"}, {"version.json", version_json}});
    }
    int made = 0;
};

// Each refusal has its own text, so the table also fixes which check answers. In the "both" case
// the outer JAR has the main class but no version.json; the nested JAR would pass, yet the missing
// version is reported, so there is no falling back to it. Likewise a.jar is no server and b.jar,
// which is one, is not tried.
TEST_F(SpigotJar, OnlyASpigotServerOfTheExactVersion) {
    const auto plain = spigot(R"({"id": "1.21", "name": "1.21"})");
    // The ids must match whole: "1.21.1" is refused for "1.21" although it begins with it. The
    // padded version.json is valid JSON with the right id, but is 20 + 8200 + 2 = 8222 bytes long,
    // so its size is the only ground for refusing it.
    const struct {
        const char* name;
        std::string jar;
        std::string error;  // "(success)" when accepted
    } cases[] = {
        {"plain, exact version", plain, "(success)"},
        {"plain, another version", spigot(R"({"id": "1.21.1"})"), std::string(spigot_wrong_version_text)},
        {"bundler", zip({{"META-INF/MANIFEST.MF", "m"}, {"META-INF/versions/1.21/spigot-1.21.jar", plain}}), "(success)"},
        {"both: tested as plain", zip({{bukkit_main_class, "c"}, {"META-INF/versions/s.jar", plain}}),
         std::string(spigot_version_missing_text)},
        {"only the first nested entry", zip({{"META-INF/versions/a.jar", zip({{"x", "x"}})}, {"META-INF/versions/b.jar", plain}}),
         std::string(no_spigot_server_text)},
        {"a nested .zip or the folder", zip({{"META-INF/versions/", ""}, {"META-INF/versions/s.zip", plain}}),
         std::string(no_spigot_server_text)},
        {"a vanilla jar", zip({{"net/minecraft/server/Main.class", "c"}, {"version.json", R"({"id":"1.21"})"}}),
         std::string(no_spigot_server_text)},
        {"text named .jar", "just text", std::string(spigot_not_jar_text)},
        {"no version.json", zip({{bukkit_main_class, "c"}}), std::string(spigot_version_missing_text)},
        {"version.json no JSON", spigot("{id"), std::string(spigot_version_invalid_text)},
        {"text after the JSON", spigot(R"({"id":"1.21"} x)"), std::string(spigot_version_invalid_text)},
        {"version.json an array", spigot(R"(["1.21"])"), std::string(spigot_wrong_version_text)},
        {"id no text", spigot(R"({"id": 121})"), std::string(spigot_wrong_version_text)},
        {"version.json past 8193 bytes", spigot((R"({"id":"1.21","pad":")" + std::string(8200, 'p') + "\"}").c_str()),
         std::string(spigot_version_invalid_text)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of(read_spigot_jar(c.jar, "1.21")), c.error) << c.name;
    }
    // The variant that takes a path must agree with the one that takes bytes.
    const auto file = temp.write("chosen.jar", plain);
    EXPECT_EQ(error_of(read_spigot_jar_file(file, "1.21")), "(success)");
}

TEST_F(SpigotJar, ANestedServerIsReadUpTo256MiB) {
    // A bundler whose nested "server" is zeros: at the limit it is opened (and is no archive),
    // one byte more is refused before that.
    const auto bundler = [&](std::uint64_t size) {
        const auto path = temp / ("zeros-" + std::to_string(size) + ".jar");
        // The member is streamed in pieces of 1 MiB, so the whole size is never held in memory,
        // and deflated zeros keep the file small. For the limit plus one byte, the last piece
        // written is that single byte.
        test::run_tool_ok({"python3", "-c", R"(
import sys, zipfile
size = int(sys.argv[2])
piece = bytes(1 << 20)
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as archive:
    with archive.open("META-INF/versions/spigot.jar", "w") as member:
        while size > 0:
            member.write(piece[:min(size, len(piece))])
            size -= min(size, len(piece))
)", path.string(), std::to_string(size)});
        return path;
    };
    // Even at the limit the result is an error, because zeros are no archive. What counts is that
    // it is a different error from the one for size; only the larger bundler may give that one.
    const auto at_limit = read_spigot_jar_file(bundler(spigot_jar_limit), "1.21");
    ASSERT_FALSE(at_limit);
    EXPECT_NE(at_limit.error(), bundled_spigot_too_large_text);
    EXPECT_EQ(error_of(read_spigot_jar_file(bundler(spigot_jar_limit + 1), "1.21")), bundled_spigot_too_large_text);
}

// Plays the meta service over local HTTPS. SetUp serves the two version lists, and each test adds
// the launcher's own route, which answers only if the expected loader and installer were chosen.
class FabricLauncher : public test::TempDirTest {
protected:
    void SetUp() override {
        auto loaders = OrderedJson::parse(test::TempDir::read(fs::path(RUVO_SHARED_FIXTURES) / "fabric/meta-v2/loader.json"));
        OrderedJson wrapped = OrderedJson::array();
        // The fixture holds bare loader objects, while the list the client reads has each one
        // under a "loader" key.
        for (auto& loader : loaders) wrapped.push_back(OrderedJson{{"loader", loader}});
        // Kept so that a test which replaces the loader list can serve this one again.
        published_loaders = wrapped;
        meta.route("GET", "/v2/versions/loader/1.21.1", FakeResponse{.body = wrapped.dump()});
        // The unstable 1.1.0 stands first, so taking simply the first entry would give the wrong
        // installer; 1.0.3 is the one to be chosen.
        meta.route("GET", "/v2/versions/installer",
                   FakeResponse{.body = R"([{"version":"1.1.0","stable":false},{"version":"1.0.3","stable":true}])"});
    }
    core::http::HttpClient client() const {
        auto built = core::http::download_http_client();
        // ASSERT_TRUE cannot be used in a function that returns a value. A failed build is
        // therefore recorded here and a default client returned, which avoids dereferencing an
        // error.
        EXPECT_TRUE(built) << built.error();
        return built ? *built : core::http::HttpClient();
    }
    // The loader comes before the installer in the path, and the game version is fixed to the one
    // the tests ask for.
    std::string launcher_path(std::string_view loader, std::string_view installer) const {
        return "/v2/versions/loader/1.21.1/" + std::string(loader) + "/" + std::string(installer) + "/server/jar";
    }
    std::string jar_of(std::uint64_t size) {
        // A stored manifest padded with a stored filler entry to exactly `size` bytes.
        const auto small = test::TempDir::read(
            test::info_zip(temp, "small.jar", {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"}, {"pad", ""}}, {"-0"}));
        // Stored entries are not compressed, so each byte of padding adds exactly one byte to the
        // archive. With an empty pad the archive is pure overhead: if that were 300 bytes, a size
        // of 4096 would need 3796 bytes of padding. The size must not be below the overhead, or
        // the unsigned subtraction wraps.
        const auto pad = size - small.size();
        return test::TempDir::read(test::info_zip(
            temp, "launcher-" + std::to_string(size) + ".jar",
            {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"}, {"pad", std::string(pad, 'p')}}, {"-0"}));
    }

    // Declared before the endpoints, whose lambda uses it: members are built in this order and
    // destroyed in reverse.
    FakeHttpServer meta{{.https = true, .hosts = {"meta.fabric.test"}, .default_port = true}};
    test::ScopedEndpoints endpoints{[this](core::http::Endpoints& e) {
        test::close_every_endpoint(e);
        meta.apply_to(e);
        e.fabric_meta = "https://meta.fabric.test";
    }};
    OrderedJson published_loaders;
};

TEST_F(FabricLauncher, TheFirstStableLoaderAndInstaller) {
    const auto jar = jar_of(4096);
    meta.route("GET", launcher_path("0.19.3", "1.0.3"), FakeResponse{.body = jar});
    // The fallback text cannot equal the JAR, so an error fails the comparison instead of
    // throwing.
    EXPECT_EQ(fetch_fabric_server_launcher(client(), "1.21.1").value_or("(error)"), jar);

    // A null list means a good one is served, so each case spoils only what it names. An entry
    // without a version that is the first stable one ends the search, although a complete one
    // follows. The text "true" does not count as stable. Versions become path segments, hence the
    // refusal of ".0" and "1/0".
    const struct {
        const char* name;
        const char* loaders;
        const char* installers;
        std::string error;
    } cases[] = {
        {"first stable without a version", R"([{"loader":{"stable":true}},{"loader":{"stable":true,"version":"0.2"}}])", nullptr,
         std::string(no_fabric_loader_text)},
        {"stable must be true", R"([{"loader":{"stable":"true","version":"0.1"}},{"loader":{"version":"0.2"}}])", nullptr,
         std::string(no_fabric_loader_text)},
        {"empty loader list", "[]", "[]", std::string(no_fabric_loader_text)},
        {"empty installer list", nullptr, "[]", std::string(no_fabric_launcher_text)},
        {"unsafe loader", R"([{"loader":{"stable":true,"version":".0"}}])", nullptr, "Invalid server file or folder name."},
        {"unsafe installer", nullptr, R"([{"stable":true,"version":"1/0"}])", "Invalid server file or folder name."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The server's record of requests grows over all cases, so a case has to compare the count
        // with the one taken before it.
        const auto installer_gets = [&] {
            std::size_t count = 0;
            for (const auto& r : meta.requests()) count += r.target == "/v2/versions/installer";
            return count;
        };
        const auto before = installer_gets();
        meta.route("GET", "/v2/versions/loader/1.21.1",
                   FakeResponse{.body = c.loaders ? std::string(c.loaders) : published_loaders.dump()});
        meta.route("GET", "/v2/versions/installer",
                   FakeResponse{.body = c.installers ? c.installers : R"([{"version":"1.0.3","stable":true}])"});
        EXPECT_EQ(error_of(fetch_fabric_server_launcher(client(), "1.21.1")), c.error);
        // As a string_view the name is compared by content; two char pointers would be compared by
        // address. Both lists are empty in this case, and the loader's error must come without a
        // request for the installers.
        if (std::string_view(c.name) == "empty loader list") {
            EXPECT_EQ(installer_gets(), before) << "not fetched";
        }
    }
}

// The limit itself is still allowed. The body one byte longer is also a proper JAR, so only its
// size can refuse it, with the download's own error. A valid zip is not enough either: without a
// manifest it is no JAR.
TEST_F(FabricLauncher, TheLauncherIsAJarOfAt16MiB) {
    const struct {
        const char* name;
        std::string body;
        std::string error;
    } cases[] = {
        {"16 MiB", jar_of(fabric_launcher_limit), "(success)"},
        {"one byte more", jar_of(fabric_launcher_limit + 1), std::string(core::http::download_too_large_text)},
        {"empty", "", std::string(fabric_launcher_not_jar_text)},
        {"HTML", "<html>maintenance</html>", std::string(fabric_launcher_not_jar_text)},
        {"a zip without manifest",
         test::TempDir::read(test::info_zip(temp, "nomanifest.zip", {{"a.txt", "a"}})), std::string(fabric_launcher_not_jar_text)},
    };
    for (const auto& c : cases) {
        meta.route("GET", launcher_path("0.19.3", "1.0.3"), FakeResponse{.body = c.body});
        EXPECT_EQ(error_of(fetch_fabric_server_launcher(client(), "1.21.1")), c.error) << c.name;
    }
    // The target is on the same host and is still not followed; the 302 itself is reported as the
    // error.
    meta.route("GET", launcher_path("0.19.3", "1.0.3"), FakeResponse::redirect("https://meta.fabric.test/elsewhere"));
    EXPECT_EQ(error_of(fetch_fabric_server_launcher(client(), "1.21.1")), core::http::provider_status_error(302));
}

}  // namespace
}  // namespace ruvo::server::software
