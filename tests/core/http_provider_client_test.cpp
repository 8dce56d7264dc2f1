#include "core/http/provider_client.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/http/clients.hpp"
#include "support/result_text.hpp"
#include "support/fake_http_server.hpp"
#include "support/scoped_endpoints.hpp"

namespace ruvo::core::http {
namespace {

using test::FakeHttpServer;
using test::FakeResponse;

const std::vector<std::string> allowed{"files.provider.test", "edge.provider.test"};

TEST(CheckProviderUrl, AcceptsOnlyHttpsOnPort443OnAnAllowedHost) {
    struct Case {
        std::string address;
        std::string error;  // empty: accepted
    };
    const std::string outside(outside_provider_endpoints_text);
    const std::string invalid(invalid_download_address_text);
    const std::vector<Case> cases{
        {"https://files.provider.test/a/b.zip", ""},
        {"https://files.provider.test:443/a.zip", ""},
        {"HTTPS://Files.Provider.TEST/a.zip", ""},
        {"https://edge.provider.test/a.zip?token=1&x=2", ""},
        {"https://files.provider.test:8443/a.zip", outside},
        {"http://files.provider.test/a.zip", outside},
        {"ftp://files.provider.test/a.zip", outside},
        {"https://user@files.provider.test/a.zip", outside},
        {"https://user:secret@files.provider.test/a.zip", outside},
        {"https://:secret@files.provider.test/a.zip", outside},
        {"https://files.provider.test/a.zip#part", outside},
        {"https://files.provider.test/a.zip#", outside},
        {"https://cdn.files.provider.test/a.zip", outside},
        {"https://files.provider.test.example/a.zip", outside},
        {"https://provider.test/a.zip", outside},
        {"https://127.0.0.1/a.zip", outside},
        {"files.provider.test/a.zip", invalid},
        {"/a.zip", invalid},
        {"", invalid},
        {"https://", invalid},
    };
    for (const auto& c : cases) {
        const auto checked = check_provider_url(c.address, allowed);
        if (c.error.empty()) {
            EXPECT_TRUE(checked) << c.address << ": " << checked.error();
        } else {
            EXPECT_EQ(test::error_of(checked), c.error) << c.address;
        }
    }
}

TEST(CheckProviderUrl, GivesTheAddressAsItWillBeSent) {
    const auto checked = check_provider_url("https://Files.Provider.Test:443/a%20b.zip?x=1", allowed);
    ASSERT_TRUE(checked) << checked.error();
    EXPECT_EQ(checked->host, "files.provider.test");
    EXPECT_EQ(checked->port, 443);
    EXPECT_EQ(checked->href, "https://files.provider.test/a%20b.zip?x=1");
}

TEST(ProviderHost, IsTheHostOfABaseAddress) {
    EXPECT_EQ(provider_host("https://api.modrinth.com"), "api.modrinth.com");
    EXPECT_EQ(provider_host("https://API.example.test:8443"), "api.example.test");
    EXPECT_EQ(provider_host("no address"), "");
}

// A provider at https://files.provider.test (port 443 routed to the fake), a second allowed
// host, and one that is not allowed.
class ProviderClientTest : public ::testing::Test {
protected:
    core::http::HttpClient client() const {
        auto built = core::http::download_http_client();
        EXPECT_TRUE(built) << built.error();
        return built ? *built : core::http::HttpClient();
    }
    static std::vector<std::string> methods(const FakeHttpServer& server) {
        std::vector<std::string> seen;
        for (const auto& request : server.requests()) seen.push_back(request.method + " " + request.target);
        return seen;
    }
    Result<std::string> get(std::string_view path, std::uint64_t limit = 1024) const {
        return provider_get(client(), files.url(path), allowed, limit);
    }
    Result<std::string> follow(std::string_view path, std::uint64_t limit = 1024) const {
        return follow_download_redirects(client(), files.url(path), allowed, limit);
    }

    FakeHttpServer files{{.https = true, .hosts = {"files.provider.test"}, .default_port = true}};
    FakeHttpServer edge{{.https = true, .hosts = {"edge.provider.test"}, .default_port = true}};
    FakeHttpServer elsewhere{{.https = true, .hosts = {"elsewhere.provider.test"}, .default_port = true}};
    test::ScopedEndpoints endpoints{[this](core::http::Endpoints& e) {
        files.apply_to(e);
        edge.apply_to(e);
        elsewhere.apply_to(e);
        e.host_map.push_back("closed.provider.test:9");
    }};
};

TEST_F(ProviderClientTest, FakesAnswerOnTheDefaultPort) {
    EXPECT_EQ(files.url("/x"), "https://files.provider.test/x");
}

TEST_F(ProviderClientTest, BodiesUpToTheLimitAreReturnedAndOneByteMoreIsRefused) {
    struct Case {
        std::size_t size;
        bool chunked;  // no announced length: the running count decides
        bool accepted;
    };
    const std::string too_large(download_too_large_text);
    for (const Case c : {Case{100, false, true}, Case{101, false, false}, Case{100, true, true},
                         Case{101, true, false}, Case{0, false, true}}) {
        files.route("GET", "/body", FakeResponse{.body = std::string(c.size, 'b'), .chunked = c.chunked});
        const auto body = get("/body", 100);
        if (c.accepted) {
            EXPECT_EQ(body.value_or("?"), std::string(c.size, 'b')) << c.size << (c.chunked ? " chunked" : "");
        } else {
            EXPECT_EQ(test::error_of(body), too_large) << c.size << (c.chunked ? " chunked" : "");
        }
    }
}

TEST_F(ProviderClientTest, EveryStatusOutsideTheSuccessRangeIsTheStatusError) {
    for (const int status : {404, 500, 503, 302, 301, 304, 307}) {
        auto answer = FakeResponse{.status = status, .body = "a body that is no answer"};
        if (status / 100 == 3) answer.headers.add("Location", edge.url("/elsewhere"));
        files.route("GET", "/status", answer);
        EXPECT_EQ(test::error_of(get("/status")), provider_status_error(status)) << status;
    }
    EXPECT_EQ(provider_status_error(404), "Download provider returned an error: 404");
    EXPECT_TRUE(edge.requests().empty()) << "a redirect was followed";
}

TEST_F(ProviderClientTest, AnErrorBodyBeyondTheLimitStillReadsAsTheStatus) {
    files.route("GET", "/gone", FakeResponse{.status = 410, .body = std::string(5000, 'e'), .chunked = true});
    EXPECT_EQ(test::error_of(get("/gone", 100)), provider_status_error(410));
}

TEST_F(ProviderClientTest, TransportFailuresHaveTheirOwnTexts) {
    files.route("GET", "/broken", FakeResponse{.body = std::string(500, 'x'), .break_after = 100});
    EXPECT_EQ(test::error_of(get("/broken")), download_interrupted_text);
    const std::vector<std::string> closed_host{"closed.provider.test"};
    const auto closed = provider_get(client(), "https://closed.provider.test/a", closed_host, 10);
    EXPECT_EQ(test::error_of(closed), provider_unreachable_text);
}

TEST_F(ProviderClientTest, ARefusedAddressSendsNothing) {
    EXPECT_EQ(test::error_of(provider_get(client(), elsewhere.url("/a"), allowed, 10)),
              outside_provider_endpoints_text);
    EXPECT_EQ(test::error_of(follow_download_redirects(client(), elsewhere.url("/a"), allowed, 10)),
              outside_provider_endpoints_text);
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(ProviderClientTest, ThreeRedirectsEndInTheGetOfTheFourthAddress) {
    files.route("HEAD", "/file.zip", FakeResponse::redirect(edge.url("/hop/0")));
    edge.redirect_chain("hop", 2, files.url("/final.zip"));
    files.route("GET", "/final.zip", FakeResponse{.body = "the archive"});
    files.route("HEAD", "/final.zip", FakeResponse{.body = "the archive"});
    EXPECT_EQ(follow("/file.zip").value_or("?"), "the archive");
    EXPECT_EQ(methods(files), (std::vector<std::string>{"HEAD /file.zip", "HEAD /final.zip", "GET /final.zip"}));
    EXPECT_EQ(methods(edge), (std::vector<std::string>{"HEAD /hop/0", "HEAD /hop/1"}));
}

TEST_F(ProviderClientTest, AFourthRedirectIsTooMany) {
    const auto first = files.redirect_chain("hop", 4, edge.url("/never"));
    EXPECT_EQ(test::error_of(follow(first)), too_many_redirects_text);
    EXPECT_EQ(methods(files).size(), 4U);
    EXPECT_TRUE(edge.requests().empty());
}

TEST_F(ProviderClientTest, ARedirectOffTheListIsRefusedBeforeItIsAsked) {
    // The fourth answer's target is checked too, before the budget is found spent.
    for (const int hops : {1, 4}) {
        const auto first = files.redirect_chain(fmt::format("off{}", hops), hops, elsewhere.url("/x"));
        EXPECT_EQ(test::error_of(follow(first)), outside_provider_endpoints_text) << hops;
    }
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(ProviderClientTest, RedirectTargetsAreResolvedAndTheirHeaderChecked) {
    files.route("HEAD", "/relative", FakeResponse::redirect("/dir/target.zip", 301));
    files.route("HEAD", "/dir/target.zip", FakeResponse{});
    files.route("GET", "/dir/target.zip", FakeResponse{.body = "joined"});
    EXPECT_EQ(follow("/relative").value_or("?"), "joined");

    files.route("HEAD", "/no-location", FakeResponse{.status = 302});
    EXPECT_EQ(test::error_of(follow("/no-location")), redirect_without_target_text);
    files.route("HEAD", "/odd-location", FakeResponse::redirect("/caf\xC3\xA9.zip"));
    EXPECT_EQ(test::error_of(follow("/odd-location")), redirect_without_target_text);
    files.route("HEAD", "/bad-location", FakeResponse::redirect("https://files.provider.test:99999/x"));
    EXPECT_EQ(test::error_of(follow("/bad-location")), invalid_redirect_text);
}

TEST_F(ProviderClientTest, TheFinalGetReportsItsOwnErrors) {
    files.route("HEAD", "/missing.zip", FakeResponse{.status = 404});
    EXPECT_EQ(test::error_of(follow("/missing.zip")), provider_status_error(404));
    files.route("HEAD", "/big.zip", FakeResponse{});
    files.route("GET", "/big.zip", FakeResponse{.body = std::string(11, 'b')});
    EXPECT_EQ(test::error_of(follow("/big.zip", 10)), download_too_large_text);
}

TEST_F(ProviderClientTest, MetadataIsOneJsonDocument) {
    struct Case {
        std::string body;
        bool readable;
    };
    const std::vector<Case> cases{
        {R"({"a": [1, 2]})", true}, {"[1, {\"b\": null}] \t\r\n", true}, {"\"text\"", true},
        {R"({"a": 1} x)", false},   {R"({"a": 1}{})", false},             {"", false},
        {"{\"a\": ", false},
    };
    for (const auto& c : cases) {
        files.route("GET", "/meta", FakeResponse{.body = c.body});
        const auto read = fetch_provider_json(client(), files.url("/meta"), allowed);
        if (c.readable) {
            EXPECT_TRUE(read) << c.body;
        } else {
            EXPECT_EQ(test::error_of(read), provider_metadata_unreadable_text) << c.body;
        }
    }
}

TEST_F(ProviderClientTest, MetadataPassesTransferErrorsOnAndKeepsItsShape) {
    files.route("GET", "/moved", FakeResponse::redirect(files.url("/meta")));
    EXPECT_EQ(test::error_of(fetch_provider_json(client(), files.url("/moved"), allowed)), provider_status_error(302));
    files.route("GET", "/huge", FakeResponse{.body = std::string(provider_metadata_limit + 1, ' ')});
    EXPECT_EQ(test::error_of(fetch_provider_json(client(), files.url("/huge"), allowed)), download_too_large_text);

    files.route("GET", "/object", FakeResponse{.body = R"({"builds": []})"});
    EXPECT_EQ(test::error_of(fetch_provider_json_array(client(), files.url("/object"), allowed)),
              provider_metadata_unreadable_text);
    files.route("GET", "/array", FakeResponse{.body = R"([{"build": 1}, 2])"});
    const auto array = fetch_provider_json_array(client(), files.url("/array"), allowed);
    ASSERT_TRUE(array) << array.error();
    EXPECT_EQ(array->size(), 2U);
    EXPECT_EQ((*array)[0]["build"], 1);
}

}  // namespace
}  // namespace ruvo::core::http
