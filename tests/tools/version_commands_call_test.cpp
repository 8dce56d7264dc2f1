// The version picker's and the settings screen's version commands through ruvo-call: the real
// command path in a child process, its services faked on loopback.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/digest.hpp"
#include "ruvo_call_child.hpp"
#include "support/fake_http_server.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::tools {
namespace {

using Outcome = call_child::RuvoCallOutcome;

class VersionCommandsCall : public test::TempDirTest {
protected:
    // Members are built before this body runs, so the fake already has its address when the file
    // is written. Both services point at the one fake, and the child learns of them through
    // RUVO_ENDPOINTS.
    VersionCommandsCall() {
        core::http::Endpoints routes;
        server.apply_to(routes);
        const nlohmann::ordered_json file{{"mojang_meta", server.origin()},
                                          {"maker_api", server.origin()},
                                          {"extra_ca_file", routes.extra_ca_file.string()},
                                          {"host_map", routes.host_map}};
        endpoints_file = temp.write("endpoints.json", file.dump());
    }
    Outcome call(std::vector<std::string> args) {
        // The child's home lies beside the endpoints file, not around it.
        return call_child::run_ruvo_call(temp / "home", std::move(args), {{"RUVO_ENDPOINTS", endpoints_file.string()}});
    }

    test::FakeHttpServer server{{.https = true, .hosts = {"meta.ruvo.test"}}};
    std::filesystem::path endpoints_file;
};

TEST_F(VersionCommandsCall, PreviewsTheJvmArgumentsOfALegacyVersion) {
    const auto record = test::TempDir::read(std::filesystem::path(RUVO_SHARED_FIXTURES) / "mojang/versions/1.8.9.json");
    server.route("GET", "/v1/1.8.9.json", {.body = record});
    // The digest is taken from the very bytes served, so the two agree even if the fixture file
    // changes. The extra braces make versions an array of one object.
    const nlohmann::ordered_json manifest{
        {"versions", {{{"id", "1.8.9"}, {"url", server.url("/v1/1.8.9.json")}, {"sha1", core::digest_hex(record, "sha1").value()}}}}};
    server.route("GET", "/mc/game/version_manifest_v2.json", {.body = manifest.dump()});

    const Outcome run = call({"get_version_jvm_args_preview", R"({"versionId": "1.8.9"})"});
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    const auto answer = nlohmann::ordered_json::parse(run.out);
    // The natives folder depends on the test's temporary path, so it is spliced into the expected
    // text. The class path after -cp is expected to be empty.
    const auto natives = (temp / "home/RUVO/natives/1.8.9").string();
    EXPECT_EQ(answer, nlohmann::ordered_json::parse(
                          R"({"version_id":"1.8.9","required_java":8,"default_jvm_args":["-Djava.library.path=)" + natives +
                          R"(","-Dminecraft.launcher.brand=RUVO","-Dminecraft.launcher.version=1.0","-cp",""],"custom_override":null})"));
}

TEST_F(VersionCommandsCall, HandsTheCatalogueOnAndRefusesPlainHttpArtwork) {
    // The body has z before a, and a null inside: the answer must keep the order and the null and
    // lose only the spaces. Reading it into sorted keys would put a first.
    server.route("GET", "/minecraftversions/", {.body = R"({"z": [1, 2], "a": {"b": null}})"});
    const Outcome catalog = call({"fetch_minecraft_version_catalog", "{}"});
    ASSERT_EQ(catalog.code, 0) << catalog.out << catalog.err;
    EXPECT_EQ(catalog.out, "{\"z\":[1,2],\"a\":{\"b\":null}}\n");

    const Outcome tile = call({"fetch_version_tile_image", R"({"url": "http://minecraft.wiki/a.png"})"});
    EXPECT_EQ(tile.code, 1);
    EXPECT_EQ(tile.out, "Artwork URL must be HTTPS\n");
}

}  // namespace
}  // namespace ruvo::tools
