// https against a fake with a certificate from the test CA, reached by its exact host name
// through the endpoints record's host map; certificate and host checks stay on.

#include <string>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/http/clients.hpp"
#include "support/fake_http_server.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::core::http {
namespace {

using ::testing::HasSubstr;
using test::FakeHttpServer;
using test::ScopedEndpoints;

// GoogleTest builds a new fixture for each test, so every test has its own server and its list of
// requests starts empty.
class HttpTls : public ::testing::Test {
protected:
    HttpTls() { server.route("GET", "/api/x", {.body = "secure"}); }

    // The certificate covers this one host name, which the tests reach through the host map and
    // not through public DNS.
    FakeHttpServer server{{.https = true, .hosts = {"update.ruvo.test"}}};
};

TEST_F(HttpTls, ReachesTheExactHostThroughTheHostMapWithTheTestCa) {
    ScopedEndpoints endpoints([&](Endpoints& e) { server.apply_to(e); });

    // The shared and the download client must both honour the host map and the extra CA.
    for (const auto& client : {shared_http_client(), download_http_client().value()}) {
        auto response = client.get(server.url("/api/x"));
        ASSERT_TRUE(response) << response.error();
        EXPECT_EQ(response->body, "secure");
    }
    EXPECT_EQ(server.url("/api/x"), fmt::format("https://update.ruvo.test:{}/api/x", server.port()));
    // The Host header carries the mapped name and the port, so the redirection to the local server
    // stays invisible in the request.
    EXPECT_EQ(server.requests().at(0).headers.get("host"), fmt::format("update.ruvo.test:{}", server.port()));
}

TEST_F(HttpTls, FailsWithoutTheTestCa) {
    // The host is mapped but no CA is added. The client therefore still finds the server, and the
    // failure comes from the certificate alone.
    ScopedEndpoints endpoints([&](Endpoints& e) { e.host_map = {"update.ruvo.test"}; });

    auto response = shared_http_client().get(server.url("/api/x"));

    ASSERT_FALSE(response);
    EXPECT_THAT(response.error(), HasSubstr("SSL certificate problem"));
    // The handshake failed, so no HTTP request was ever sent.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpTls, FailsForAHostTheCertificateDoesNotName) {
    ScopedEndpoints endpoints([&](Endpoints& e) {
        server.apply_to(e);
        // With the test CA in place and this second name mapped too, the only thing left to fail
        // is the comparison of the host with the certificate.
        e.host_map.push_back("other.ruvo.test");
    });

    auto response = shared_http_client().get(fmt::format("https://other.ruvo.test:{}/api/x", server.port()));

    ASSERT_FALSE(response);
    EXPECT_THAT(response.error(), HasSubstr("other.ruvo.test"));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpTls, NamesAnUnreadableExtraCaFile) {
    test::TempDir temp;
    const auto garbage = temp.write("ca.pem", "not a certificate");
    // One file exists but holds no certificate, the other does not exist. Both give the same
    // message, which names the path.
    for (const auto& file : {garbage, temp / "missing.pem"}) {
        ScopedEndpoints endpoints([&](Endpoints& e) {
            server.apply_to(e);
            // Set after apply_to() so that this file is the one that counts. The request must fail
            // on it even though the server itself is set up correctly.
            e.extra_ca_file = file;
        });
        auto response = shared_http_client().get(server.url("/api/x"));
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error(), fmt::format("The extra CA file \"{}\" holds no readable certificate.", file.string()));
    }
}

}  // namespace
}  // namespace ruvo::core::http
