// Paper builds from a loopback fake of PaperMC's API and file host: the channels offered, the
// build chosen, and the JAR checked against its digest only after it arrived.
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/digest.hpp"
#include "core/http/clients.hpp"
#include "core/http/provider_client.hpp"
#include "core/json/json.hpp"
#include "server/config/server_config.hpp"
#include "server/software/paper_builds.hpp"
#include "support/fake_http_server.hpp"
#include "support/recording_app_handle.hpp"
#include "support/result_text.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::server::software {
namespace {

using OrderedJson = nlohmann::ordered_json;
using test::error_of;
using test::FakeHttpServer;
using test::FakeResponse;

// Checks how a Paper build is picked from a JSON list, and how a build's jar and the installed
// version's channels are fetched over HTTP. The choice test needs no network: it feeds parsed
// lists to paper_channels and choose_paper_build. The provider tests point the API and file
// addresses at two fake HTTPS servers, which answer from the routes a test registers and otherwise
// with 404. The requests recorded by the file server show whether a refusal came before or after
// the download.
PaperBuilds builds_of(std::string_view text) { return OrderedJson::parse(text).get<PaperBuilds>(); }

TEST(PaperBuildChoice, TheNewestStableElseTheNewestAllowedBeta) {
    // The highest id wins wherever it stands: 3, 7, 5 gives 7. Ids that are text, negative,
    // fractional or absent count as 0, and as a tie goes to the later element, the list of four
    // such builds yields its last, "none". 18446744073709551615 is the largest unsigned 64-bit
    // value; read as signed it would be -1 and lose to 1.
    const struct {
        const char* name;
        const char* builds;
        const char* stable_only;  // "tag" of the build chosen, or "-" for none
        const char* with_beta;
        // Written as stable, then beta. It tells what the list offers, whatever the caller allows,
        // so the beta-only list gives {false, true} although a stable-only choice fails on it.
        PaperChannels channels;
    } cases[] = {
        {"stable wins over a newer beta",
         R"([{"id":10,"channel":"STABLE","tag":"10"},{"id":12,"channel":"STABLE","tag":"12"},
             {"id":15,"channel":"BETA","tag":"15"}])",
         "12", "12", {true, true}},
        {"beta only", R"([{"id":3,"channel":"BETA","tag":"3"},{"id":7,"channel":"BETA","tag":"7"},
                          {"id":5,"channel":"BETA","tag":"5"}])",
         "-", "7", {false, true}},
        {"other spellings never count",
         R"([{"id":20,"channel":"stable","tag":"20"},{"id":30,"channel":"Beta","tag":"30"},
             {"id":40,"channel":"ALPHA","tag":"40"},{"id":50,"channel":1,"tag":"50"},{"id":4,"channel":"STABLE","tag":"4"}])",
         "4", "4", {true, false}},
        {"equal ids: the later one", R"([{"id":5,"channel":"STABLE","tag":"a"},{"id":5,"channel":"STABLE","tag":"b"}])",
         "b", "b", {true, false}},
        {"odd ids count as 0", R"([{"id":"99","channel":"STABLE","tag":"string"},{"id":-5,"channel":"STABLE","tag":"neg"},
                                   {"id":2.0,"channel":"STABLE","tag":"point"},{"channel":"STABLE","tag":"none"}])",
         "none", "none", {true, false}},
        {"a positive id beats them", R"([{"id":1,"channel":"STABLE","tag":"one"},{"id":"99","channel":"STABLE","tag":"s"}])",
         "one", "one", {true, false}},
        {"unsigned comparison", R"([{"id":18446744073709551615,"channel":"STABLE","tag":"max"},
                                    {"id":1,"channel":"STABLE","tag":"one"}])",
         "max", "max", {true, false}},
        {"elements that are no objects", R"([1,"STABLE",null,[{"channel":"STABLE"}],{"id":2,"channel":"STABLE","tag":"2"}])",
         "2", "2", {true, false}},
        {"empty", "[]", "-", "-", {false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto builds = builds_of(c.builds);
        EXPECT_EQ(paper_channels(builds), c.channels);
        // Both settings run on the same parsed list, so a stable build has to win even where betas
        // are allowed.
        for (const bool beta : {false, true}) {
            const auto chosen = choose_paper_build(builds, beta);
            const std::string expected = beta ? c.with_beta : c.stable_only;
            if (expected == "-") {
                EXPECT_EQ(error_of(chosen), no_paper_build_text) << "beta " << beta;
            } else {
                // The build is dereferenced on the next line, so a failed choice has to end the
                // test here.
                ASSERT_TRUE(chosen) << chosen.error();
                EXPECT_EQ(chosen->value("tag", ""), expected) << "beta " << beta;
            }
        }
    }
}

class PaperProviderTest : public test::TempDirTest {
protected:
    core::http::HttpClient client() const {
        auto built = core::http::download_http_client();
        // An ASSERT cannot be used in a function that returns a value, so a failure is recorded
        // and an empty client handed back.
        EXPECT_TRUE(built) << built.error();
        return built ? *built : core::http::HttpClient();
    }
    OrderedJson build_with(const OrderedJson& download) const {
        // The nested braces become JSON objects because their elements are pairs that begin with a
        // string. The download sits under the key "server:default".
        return OrderedJson{{"id", 12}, {"channel", "STABLE"}, {"downloads", {{"server:default", download}}}};
    }
    std::size_t jar_gets() const {
        std::size_t count = 0;
        // The comparison adds 1 or 0. Requests for other paths on the file host are not counted.
        for (const auto& request : files.requests()) count += request.target == "/paper-12.jar";
        return count;
    }

    const std::string jar = "PK paper server jar";
    // Members are built in the order they are declared: the digest needs jar above it, and
    // endpoints further down needs both servers to exist when its function runs. Destruction goes
    // the other way round, so endpoints goes before the servers.
    const std::string jar_sha256 = *core::digest_hex(jar, "sha256");
    FakeHttpServer api{{.https = true, .hosts = {"api.paper.test"}, .default_port = true}};
    FakeHttpServer files{{.https = true, .hosts = {"files.paper.test"}, .default_port = true}};
    test::ScopedEndpoints endpoints{[this](core::http::Endpoints& e) {
        // Closing comes first, so that the lines after it open just the two hosts these tests use.
        test::close_every_endpoint(e);
        api.apply_to(e);
        files.apply_to(e);
        e.paper_api = "https://api.paper.test";
        e.paper_files = "https://files.paper.test";
    }};
};

TEST_F(PaperProviderTest, TheJarIsCheckedAfterItsDownload) {
    files.route("GET", "/paper-12.jar", FakeResponse{.body = jar});
    std::string upper = jar_sha256;
    // toupper is undefined for negative values other than EOF, which a plain char may hold, hence
    // the cast to unsigned char first.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto url = files.url("/paper-12.jar");
    const struct {
        const char* name;
        OrderedJson download;
        std::string error;  // empty: the jar
        // Requests for /paper-12.jar in this case. A missing or unusable checksum still costs one,
        // since it is reported after the download. A missing url or one on the API host is refused
        // before any request, and the 404 case asks for /gone.jar, which is not counted.
        std::size_t gets;
    } cases[] = {
        {"verified", {{"url", url}, {"checksums", {{"sha256", jar_sha256}}}}, "", 1},
        {"upper-case digest", {{"url", url}, {"checksums", {{"sha256", upper}}}}, "", 1},
        {"another digest", {{"url", url}, {"checksums", {{"sha256", std::string(64, 'a')}}}},
         std::string(core::checksum_mismatch_text), 1},
        {"no checksums", {{"url", url}}, std::string(missing_paper_checksum_text), 1},
        {"a digest that is no text", {{"url", url}, {"checksums", {{"sha256", 5}}}}, std::string(missing_paper_checksum_text), 1},
        {"no url", {{"checksums", {{"sha256", jar_sha256}}}}, std::string(missing_paper_download_text), 0},
        {"url on the API host", {{"url", api.url("/paper-12.jar")}, {"checksums", {{"sha256", jar_sha256}}}},
         std::string(core::http::outside_provider_endpoints_text), 0},
        {"missing on the host", {{"url", files.url("/gone.jar")}, {"checksums", {{"sha256", jar_sha256}}}},
         core::http::provider_status_error(404), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The server's record grows through all cases, so each case is measured by the difference.
        const auto before = jar_gets();
        const auto fetched = fetch_paper_jar(client(), build_with(c.download));
        if (c.error.empty()) {
            EXPECT_EQ(fetched.value_or("(error)"), jar);
        } else {
            EXPECT_EQ(error_of(fetched), c.error);
        }
        EXPECT_EQ(jar_gets() - before, c.gets);
    }
    // A download entry that is a plain string gives the same message as an entry without a url.
    EXPECT_EQ(error_of(fetch_paper_jar(client(), OrderedJson{{"downloads", {{"server:default", "x"}}}})),
              missing_paper_download_text);
}

TEST_F(PaperProviderTest, ChannelsOfTheInstalledServersVersion) {
    const auto app = std::make_shared<test::RecordingAppHandle>(temp.path());
    // Asked before any configuration exists, so the call fails without needing the API.
    EXPECT_EQ(error_of(local_server_paper_channels(*app)), "Server configuration is missing.");

    const auto server_dir = temp / "servers" / "local";
    std::filesystem::create_directories(server_dir);
    ServerConfig config;
    config.name = "Paper";
    config.version = "1.21.4";
    config.memory_mb = 2048;
    config.java_major = 21;
    config.port = 25566;
    config.jar_sha1 = std::string(40, 'a');
    // From here the version comes from disk. The folder has to be servers/local below the app's
    // directory, where the call looks it up.
    ASSERT_TRUE(write_server_config(server_dir, config));
    // No route is registered yet, so the fake answers 404 and that status reaches the caller as
    // the error.
    EXPECT_EQ(error_of(local_server_paper_channels(*app)), core::http::provider_status_error(404)) << "a version the API lacks";

    // The path carries the version written above. The builds have no tag, which the channels do
    // not need.
    api.route("GET", "/v3/projects/paper/versions/1.21.4/builds",
              FakeResponse{.body = R"([{"id":10,"channel":"STABLE"},{"id":12,"channel":"STABLE"},{"id":15,"channel":"BETA"}])"});
    const auto channels = local_server_paper_channels(*app);
    ASSERT_TRUE(channels) << channels.error();
    EXPECT_EQ(json::to_json_value(*channels).dump(), R"({"stable":true,"beta":true})");

    // Registered again for the same path, with the list wrapped in an object; the call has to ask
    // anew rather than reuse the earlier list.
    api.route("GET", "/v3/projects/paper/versions/1.21.4/builds", FakeResponse{.body = R"({"builds":[]})"});
    EXPECT_FALSE(local_server_paper_channels(*app)) << "an object is no build list";
}

}  // namespace
}  // namespace ruvo::server::software
