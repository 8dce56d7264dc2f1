// Host-map entries "name:port": a fake reached at the name's default https port, as callers that
// accept port 443 alone need, beside the plain entries that keep the port.

#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/http/clients.hpp"
#include "support/fake_http_server.hpp"
#include "support/scoped_endpoints.hpp"

namespace ruvo::core::http {
namespace {

using test::FakeHttpServer;
using test::ScopedEndpoints;

TEST(HttpHostMapPort, SendsTheDefaultPortToTheMappedOneWhateverTheEntryOrder) {
    FakeHttpServer server{{.https = true, .hosts = {"files.ruvo.test"}, .default_port = true}};
    server.route("GET", "/x", {.body = "on 443"});
    ScopedEndpoints routes([&](Endpoints& e) {
        // A plain entry first would send 443 to 127.0.0.1:443 if it were taken first.
        e.host_map = {"files.ruvo.test"};
        server.apply_to(e);
    });
    EXPECT_EQ(server.url("/x"), "https://files.ruvo.test/x");
    EXPECT_EQ(endpoints().host_map.back(), fmt::format("files.ruvo.test:{}", server.port()));
    for (const auto& address : {std::string("https://files.ruvo.test/x"), std::string("https://files.ruvo.test:443/x")}) {
        auto response = download_http_client().value().get(address);
        ASSERT_TRUE(response) << address << ": " << response.error();
        EXPECT_EQ(response->body, "on 443");
    }
    EXPECT_EQ(server.requests().at(0).headers.get("host"), "files.ruvo.test");
}

}  // namespace
}  // namespace ruvo::core::http
