// Who the bridge lets in, header by header; the receiver's own guard is not in front here, so
// the cases it would refuse first (an Origin) reach the check too.

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "bridge_fixture.hpp"
#include "hosting/bridge_endpoint.hpp"

namespace ruvo::hosting::testing {
namespace {

using Headers = core::http::Headers;

class BridgeAuth : public BridgeFixture {};

// Calls the check directly with lists of headers, without a socket. The first case is the complete
// request and the others vary it, so a wrong answer points at the header that was changed. Where a
// header appears twice, the first one decides: a wrong Host before the right one is refused, while
// a wrong token after the right one does no harm.
TEST_F(BridgeAuth, WantsNoOriginTheLoopbackHostAndTheExactBearerToken) {
    const std::string token = bridge_token();
    const std::string host = host_value();
    const struct {
        const char* name;
        Headers headers;
        bool passes;
    } cases[] = {
        {"the mod's request", {{"Host", host}, {"Authorization", "Bearer " + token}}, true},
        {"header names in any case", {{"host", host}, {"AUTHORIZATION", "Bearer " + token}}, true},
        {"an Origin", {{"Host", host}, {"Authorization", "Bearer " + token}, {"Origin", "http://127.0.0.1"}}, false},
        {"an empty Origin", {{"Host", host}, {"Authorization", "Bearer " + token}, {"Origin", ""}}, false},
        {"localhost", {{"Host", "localhost:" + std::to_string(port)}, {"Authorization", "Bearer " + token}}, false},
        {"another port", {{"Host", "127.0.0.1:1"}, {"Authorization", "Bearer " + token}}, false},
        {"no Host", {{"Authorization", "Bearer " + token}}, false},
        {"the first Host counts", {{"Host", "evil"}, {"Host", host}, {"Authorization", "Bearer " + token}}, false},
        {"the first token counts",
         {{"Host", host}, {"Authorization", "Bearer " + token}, {"Authorization", "Bearer x"}}, true},
        {"no Authorization", {{"Host", host}}, false},
        {"lower-case scheme", {{"Host", host}, {"Authorization", "bearer " + token}}, false},
        {"two spaces", {{"Host", host}, {"Authorization", "Bearer  " + token}}, false},
        {"a trailing space", {{"Host", host}, {"Authorization", "Bearer " + token + " "}}, false},
        {"a short token", {{"Host", host}, {"Authorization", "Bearer " + token.substr(1)}}, false},
        {"another token", {{"Host", host}, {"Authorization", "Bearer " + std::string(64, 'f')}}, false},
        {"upper-case token", {{"Host", host}, {"Authorization", "Bearer " + [&] {
                                   // Upper-casing changes the token only if it contains a letter.
                                   // One made of digits alone stays the same and must pass, which
                                   // is why the expected result is computed from the token instead
                                   // of being fixed to false.
                                   std::string upper = token;
                                   for (auto& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
                                   return upper;
                               }()}},
         token.find_first_of("abcdef") == std::string::npos},
        {"a non-ASCII Authorization", {{"Host", host}, {"Authorization", "Bearer " + token + "\xC3\xA9"}}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(check_bridge_request_auth(c.headers), c.passes) << c.name;
}

TEST_F(BridgeAuth, TheEndpointNamesTheReceiversPortAndOneTokenForTheRun) {
    // The strings exist before the threads start and the vector does not grow afterwards, so the
    // references the threads capture stay valid. Each thread writes a string of its own and needs
    // no lock.
    std::vector<std::string> seen(8);
    {
        // The threads are joined when the vector goes at the end of this block, so the strings are
        // complete before they are compared. Callers arriving together must agree on one token.
        std::vector<std::jthread> threads;
        for (auto& token : seen) threads.emplace_back([&token] { token = bridge_endpoint().token; });
    }
    for (const auto& token : seen) EXPECT_EQ(token, bridge_token());
    // The form is fixed at 64 lower-case hexadecimal digits.
    EXPECT_EQ(bridge_token().size(), 64u);
    EXPECT_EQ(bridge_token().find_first_not_of("0123456789abcdef"), std::string::npos);
    const auto endpoint = bridge_endpoint();
    // The port is the one the fixture put into RUVO_IPC_PORT, so this also shows that the endpoint
    // takes it from the environment.
    EXPECT_EQ(endpoint.endpoint, "http://" + host_value() + "/server/world-import");
    EXPECT_EQ(endpoint.catalog_endpoint, "http://" + host_value() + "/server/local");
    EXPECT_TRUE(endpoint.requires_launcher_confirmation);
    EXPECT_TRUE(endpoint.copies_world);
}

}  // namespace
}  // namespace ruvo::hosting::testing
