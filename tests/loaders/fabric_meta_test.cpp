#include "loaders/fabric_meta.hpp"

#include <gtest/gtest.h>

#include "core/http/clients.hpp"
#include "support/loader_services_fake.hpp"
#include "support/scoped_endpoints.hpp"

namespace ruvo::loaders {
namespace {

class FabricMeta : public testing::Test {
protected:
    fakes::LoaderServices services;
    test::ScopedEndpoints endpoints{[this](core::http::Endpoints& e) { services.apply_to(e); }};
    const core::http::HttpClient& client = core::http::shared_http_client();

    void serve_list(std::string path, std::string body, int status = 200) {
        services.server.route("GET", std::move(path), test::FakeResponse{.status = status, .body = std::move(body)});
    }
};

TEST_F(FabricMeta, ThePublishedListGivesItsFirstStableLoader) {
    EXPECT_TRUE(fetch_fabric_loader_versions(client, "1.21.1"));
    EXPECT_EQ(resolve_fabric_loader_version(client, "1.21.1"), "0.19.3");
}

TEST_F(FabricMeta, ChoosesTheFirstStableElseTheFirstEntry) {
    serve_list("/v2/versions/loader/x", R"([{"loader":{"version":"0.3","stable":false}},)"
                                        R"({"loader":{"version":"0.2","stable":true}},{"loader":["0.1",true]}])");
    EXPECT_EQ(resolve_fabric_loader_version(client, "x"), "0.2");
    serve_list("/v2/versions/loader/x", R"([{"loader":{"version":"0.3","stable":false}},[["0.2",false]]])");
    EXPECT_EQ(resolve_fabric_loader_version(client, "x"), "0.3");
}

TEST_F(FabricMeta, EveryFailureOfTheListIsFalseAndItsOwnText) {
    const auto origin = services.server.origin();
    struct Case {
        std::string version;
        int status;
        std::string body;
        std::string error;
    };
    const Case cases[] = {
        {"1.0", 200, "[]", "No Fabric Loader is available for Minecraft 1.0 (version too old or too new)."},
        {"1.2", 200, R"([{"loader":{"version":"0.1"}}])",
         "Invalid response from the Fabric servers: missing field `stable` at line 1 column 28"},
        {"1.3", 200, R"({"loader":{"version":"0.1","stable":true}})",
         "Invalid response from the Fabric servers: invalid type: map, expected a sequence at line 1 column 0"},
        {"1.4", 200, R"([{"loader":{"version":"0.1","stable":true,"stable":true}}])",
         "Invalid response from the Fabric servers: duplicate field `stable` at line 1 column 50"},
        {"1.5", 599, "[]", "Fabric Meta antwortete mit HTTP 599 <unknown status code> für Minecraft 1.5"},
        {"1.6", 500, "[]", "Fabric Meta antwortete mit HTTP 500 Internal Server Error für Minecraft 1.6"},
        {"1.21.1", 404, "[]", "Fabric Meta antwortete mit HTTP 404 Not Found für Minecraft 1.21.1"},
    };
    for (const auto& c : cases) {
        serve_list("/v2/versions/loader/" + c.version, c.body, c.status);
        EXPECT_FALSE(fetch_fabric_loader_versions(client, c.version)) << c.version;
        EXPECT_EQ(resolve_fabric_loader_version(client, c.version).error(), c.error);
    }
    // Unrouted: the fake's 404.
    EXPECT_FALSE(fetch_fabric_loader_versions(client, "9.9"));
    EXPECT_EQ(resolve_fabric_loader_version(client, "1.21.1 x").error(),
              "Fabric Meta antwortete mit HTTP 404 Not Found für Minecraft 1.21.1 x");
    EXPECT_EQ(services.requests_to("/v2/versions/loader/1.21.1%20x"), 1U);

    test::ScopedEndpoints offline(fakes::point_at_closed_port);
    EXPECT_FALSE(fetch_fabric_loader_versions(client, "1.21.1"));
    EXPECT_TRUE(resolve_fabric_loader_version(client, "1.21.1").error().starts_with("Fabric servers are unreachable: "));
    EXPECT_TRUE(fetch_fabric_profile(client, "1.21.1", "0.19.3").error().starts_with("Fabric profile is unreachable: "));
}

TEST_F(FabricMeta, PathPartsArePercentEncoded) {
    EXPECT_EQ(fabric_profile_url("1.21 pre/1", "0.19.3+build.1~x_y-z"),
              services.server.origin() + "/v2/versions/loader/1.21%20pre%2F1/0.19.3%2Bbuild.1~x_y-z/profile/json");
    EXPECT_EQ(fabric_loader_list_url("\u00e9"), services.server.origin() + "/v2/versions/loader/%C3%A9");
}

TEST_F(FabricMeta, ProfilesAreReadStrictly) {
    const std::string path = "/v2/versions/loader/1.21.1/0.19.3/profile/json";
    const std::tuple<int, std::string, Result<FabricProfile>> cases[] = {
        {200, R"({"mainClass":"a.Main","id":"x","libraries":[{"name":"g:a:1","url":"https://m/"},["g:b:2","u","ab"]]})",
         FabricProfile{"a.Main", {{"g:a:1", "https://m/", std::nullopt}, {"g:b:2", "u", "ab"}}}},
        {200, R"({"mainClass":"a.Main"})", FabricProfile{"a.Main", {}}},
        {200, R"(["a.Main"])", FabricProfile{"a.Main", {}}},
        {200, R"({"libraries":[]})", fail("Invalid Fabric profile: missing field `mainClass` at line 1 column 16")},
        {200, R"({"mainClass":"a","libraries":[{"name":"g:a:1"}]})",
         fail("Invalid Fabric profile: missing field `url` at line 1 column 46")},
        {500, "{}", fail("Fabric profile request failed (HTTP 500 Internal Server Error).")},
        {404, "{}", fail("Fabric profile request failed (HTTP 404 Not Found).")},
    };
    for (const auto& [status, body, expected] : cases) {
        serve_list(path, body, status);
        EXPECT_EQ(fetch_fabric_profile(client, "1.21.1", "0.19.3"), expected) << body;
    }
}

}  // namespace
}  // namespace ruvo::loaders
