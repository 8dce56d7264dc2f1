// The relay record's checks: the play-name rule, the token rule, the nine ordered rules, and the
// environment path. The URL rules are also run through Node's WHATWG parser, so a difference of
// our parser shows as a failure here rather than as a relay we reach and Node would not.

#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/http/url.hpp"
#include "relay/relay_config.hpp"
#include "support/peers/piped_child.hpp"
#include "support/required_tools.hpp"
#include "support/wait_until.hpp"

namespace ruvo::relay {
namespace {

// These three values pass their checks, so a case can replace one of them and know which rule it
// is testing.
const std::string good_host = "survival.play.ruvohost.example";
const std::string good_token(64, 'a');
const std::string good_url = "wss://relay.ruvohost.example/tunnel";

RelayConfig good_config() { return {.url = good_url, .host = good_host, .token = good_token, .local_port = 25565}; }

// The "= " prefix keeps a returned name apart from an error text, so one can never pass for the
// other in a comparison.
std::string outcome(const Result<std::string>& result) { return result ? "= " + *result : result.error(); }
std::string outcome(const Result<void>& result) { return result ? "ok" : result.error(); }

TEST(NormalizeServerSubdomain, FollowsTheNameRule) {
    const std::string only = "Only *.play.ruvohost.example is allowed";
    const std::string invalid = "Invalid server subdomain";
    // The expected texts show the order of the checks. Capitals are lowered and one trailing dot
    // is dropped, then the suffix is compared, then the single label before it. So
    // ".play.ruvohost.example" has the suffix but an empty label and is "invalid", while the same
    // name without its first dot fails on the suffix. Two trailing dots leave one behind, which
    // breaks the suffix as well. A label may have 63 characters but not 64.
    const std::vector<std::pair<std::string, std::string>> cases{
        {good_host, "= " + good_host},
        {"Survival.PLAY.ruvohost.example.", "= " + good_host},
        {"my-server.play.ruvohost.example", "= my-server.play.ruvohost.example"},
        {std::string(63, 'a') + ".play.ruvohost.example", "= " + std::string(63, 'a') + ".play.ruvohost.example"},
        {std::string(64, 'a') + ".play.ruvohost.example", invalid},
        {".play.ruvohost.example", invalid},
        {"play.ruvohost.example", only},
        {"", only},
        {".", only},
        {"survival.play.ruvohost.example..", only},
        {"a.b.play.ruvohost.example", invalid},
        {"-survival.play.ruvohost.example", invalid},
        {"survival-.play.ruvohost.example", invalid},
        {"sur_vival.play.ruvohost.example", invalid},
        {"s\xC3\xBCrvival.play.ruvohost.example", invalid},
        {"survival.play.ruvohost.example.evil.com", only},
        {"survival.play.ruvohost.exampl", only},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(outcome(normalize_server_subdomain(name)), expected) << name;
}

TEST(CheckAccessToken, WantsSixtyFourHexDigits) {
    const std::string refused = "Token must contain 64 hexadecimal characters";
    // Both letter cases count as hex. The length is exact on both sides, and a trailing space is
    // refused, not trimmed.
    const std::vector<std::pair<std::string, std::string>> cases{
        {std::string(32, 'a') + std::string(32, 'F'), "ok"},
        {std::string(63, 'a'), refused},
        {std::string(65, 'a'), refused},
        {std::string(63, 'a') + "g", refused},
        {std::string(63, 'a') + " ", refused},
        {"", refused},
    };
    for (const auto& [token, expected] : cases) EXPECT_EQ(outcome(check_access_token(token)), expected) << token;
}

struct ConfigCase {
    const char* name;
    RelayConfig config;
    std::string expected;
};

// Host, token and port stay good, so an error can come only from the URL rules.
RelayConfig with_url(std::string url) {
    auto config = good_config();
    config.url = std::move(url);
    return config;
}

TEST(ValidateRelayConfig, AppliesTheRulesInOrder) {
    const std::string forbidden = "Credentials/query/fragment in URL are forbidden";
    const std::string endpoint = "Invalid relay endpoint";
    const std::string unencrypted = "Unencrypted tunnels are allowed only on numeric loopback addresses";
    // Cases with several bad fields fix the order. With "x", "y", "z" and port 0 the port is
    // named; with port 1 it is the host; with a good host and a 63-character token it is the
    // token, although the URL "x" is bad too. Within the URL, "/other?" shows that the query is
    // refused before the path, and "mailto:tunnel" that the path is judged before the scheme.
    // Reordering the checks changes these messages.
    const std::vector<ConfigCase> cases{
        {"good", good_config(), "ok"},
        {"mixed-case token kept", {good_url, good_host, std::string(32, 'A') + std::string(32, 'b'), 1}, "ok"},
        {"port 0 before everything", {"x", "y", "z", 0}, "Invalid local server port"},
        {"host before token", {"x", "y", "z", 1}, "Only *.play.ruvohost.example is allowed"},
        {"capitals are not repaired", {good_url, "Survival.play.ruvohost.example", good_token, 1},
         "Use a canonical server hostname"},
        {"a trailing dot is not repaired", {good_url, good_host + ".", good_token, 1}, "Use a canonical server hostname"},
        {"token before URL", {"x", good_host, std::string(63, 'a'), 1}, "Token must contain 64 hexadecimal characters"},
        {"relative URL", with_url("/tunnel"), "Invalid URL: it is not an absolute URL."},
        {"user name", with_url("wss://me@relay.ruvohost.example/tunnel"), forbidden},
        {"password only", with_url("wss://:pw@relay.ruvohost.example/tunnel"), forbidden},
        {"query", with_url("wss://relay.ruvohost.example/tunnel?a=1"), forbidden},
        {"lone ?", with_url("wss://relay.ruvohost.example/tunnel?"), forbidden},
        {"lone #", with_url("wss://relay.ruvohost.example/tunnel#"), forbidden},
        {"query before path", with_url("wss://relay.ruvohost.example/other?"), forbidden},
        {"trailing slash", with_url("wss://relay.ruvohost.example/tunnel/"), endpoint},
        {"capital path", with_url("wss://relay.ruvohost.example/Tunnel"), endpoint},
        {"root path", with_url("wss://relay.ruvohost.example"), endpoint},
        {"dot segments", with_url("wss://relay.ruvohost.example/a/../tunnel"), "ok"},
        {"encoded dot segments", with_url("wss://relay.ruvohost.example/a/%2E%2E/./tunnel"), "ok"},
        {"opaque path", with_url("mailto:tunnel"), endpoint},
        {"no host", with_url("foo:///tunnel"), endpoint},
        {"upper-case scheme", with_url("WSS://relay.ruvohost.example/tunnel"), "ok"},
        {"ws to 127.0.0.2", with_url("ws://127.0.0.2:9000/tunnel"), "ok"},
        {"ws to 127.1", with_url("ws://127.1/tunnel"), "ok"},
        {"ws to a hex loopback", with_url("ws://0x7f000001/tunnel"), "ok"},
        {"ws to ::1", with_url("ws://[::1]:9000/tunnel"), "ok"},
        {"ws to IPv4-mapped loopback", with_url("ws://[::ffff:127.0.0.1]/tunnel"), unencrypted},
        {"ws to localhost", with_url("ws://localhost/tunnel"), unencrypted},
        {"ws to 128.0.0.1", with_url("ws://128.0.0.1/tunnel"), unencrypted},
        {"ws to a name", with_url("ws://relay.ruvohost.example/tunnel"), unencrypted},
        {"wss to loopback", with_url("wss://127.0.0.1/tunnel"), "ok"},
        {"https", with_url("https://127.0.0.1/tunnel"), unencrypted},
        {"non-special scheme", with_url("foo://127.0.0.1/tunnel"), unencrypted},
    };
    // The case name goes into the failure message, since many cases share the same expected text.
    for (const auto& c : cases) EXPECT_EQ(outcome(validate_relay_config(c.config)), c.expected) << c.name;
}

TEST(ValidateRelayConfig, ReadsURLsAsNodesWhatwgParserDoes) {
    if (!std::filesystem::exists("/usr/bin/node")) RUVO_MISSING_TOOL("no node at /usr/bin/node");
    const std::vector<std::string> urls{
        "ws://127.1/tunnel",          "ws://[::ffff:127.0.0.1]/tunnel", "wss://h/a/../tunnel",
        "wss://h/a/%2e%2E/tunnel",    "wss://h/tunnel?",                "wss://h/tunnel#",
        "WSS://Relay.Example/tunnel", "ws://localhost/tunnel",          "ws://0x7f.1/tunnel",
        "ws://127.0.0.1:80/tunnel",   "ws://2130706433/tunnel",         "wss://h/./tunnel/.",
        "ws://999.0.0.1/tunnel",      "wss://:@h/tunnel",               "foo:///tunnel",
        "/tunnel",
    };
    std::vector<std::string> argv{"/usr/bin/node", RUVO_RELAY_WHATWG_URL};
    // The URLs travel as arguments after the script's path, so the script's answers can be matched
    // to them by order.
    argv.insert(argv.end(), urls.begin(), urls.end());
    ::ruvo::test::PipedChild node(argv);
    // Nothing is sent on standard input, so it is closed at once.
    node.close_input();
    for (const auto& text : urls) {
        SCOPED_TRACE(text);
        const auto line = node.read_line(::ruvo::test::generous_deadline);
        // Stops the whole test, because with one line missing the later answers could no longer be
        // matched to their URLs.
        ASSERT_TRUE(line.has_value());
        const auto reference = nlohmann::json::parse(*line);
        const auto ours = core::http::parse_url(text);
        // When the reference rejects a URL, ours must reject it as well. There is no href to
        // compare then, so the loop moves on.
        if (reference.contains("error")) {
            EXPECT_FALSE(ours.has_value()) << ours->href();
            continue;
        }
        ASSERT_TRUE(ours.has_value()) << ours.error();
        EXPECT_EQ(ours->href(), reference["href"].get<std::string>());
        // A URL without a host has an empty hostname in Node but no host object in ours, so the
        // missing host is mapped to an empty string.
        EXPECT_EQ(ours->host ? ours->host->serialize() : "", reference["hostname"].get<std::string>());
    }
    // All answers have been read by now; the script must also finish by itself and report success.
    EXPECT_EQ(node.wait(::ruvo::test::generous_deadline), 0);
}

// Sets or clears the three variables for one test and puts them back after it.
class HostingEnvironment {
public:
    // The environment belongs to the whole process, so a value left behind would reach later
    // tests. An empty optional unsets a variable, while an empty string sets it to nothing, and
    // the cases depend on that difference.
    HostingEnvironment(std::optional<std::string> url, std::optional<std::string> host,
                       std::optional<std::string> token) {
        set("RUVO_LOCAL_HOSTING_URL", url);
        set("RUVO_LOCAL_HOSTING_HOST", host);
        set("RUVO_LOCAL_HOSTING_TOKEN", token);
    }
    // A variable that did not exist before is removed again, not left as an empty one.
    ~HostingEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }

private:
    void set(const std::string& name, const std::optional<std::string>& value) {
        const char* old = std::getenv(name.c_str());
        // The old value is copied before the change below, since `setenv` or `unsetenv` may
        // invalidate the pointer that `getenv` returned.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(LocalHostingConfigFromEnv, ReadsTheVariablesInOrder) {
    using Opt = std::optional<std::string>;
    struct Case {
        const char* name;
        Opt url, host, token;
        std::string expected;
    };
    // The first missing variable decides the message, in the order URL, host, token. The byte 0xFF
    // never occurs in UTF-8, and such a URL is treated like an unset one. Values that are present
    // go through the normal checks: the leading space in " survival..." leaves the suffix intact
    // but spoils the label, hence "Invalid server subdomain".
    const std::vector<Case> cases{
        {"all three unset", {}, {}, {}, "Local Hosting is not configured"},
        {"URL unset", {}, good_host, good_token, "Local Hosting is not configured"},
        {"URL not UTF-8", "wss://h/\xff", good_host, good_token, "Local Hosting is not configured"},
        {"host unset", good_url, {}, good_token, "Server subdomain is missing"},
        {"token unset", good_url, good_host, {}, "Server access token is missing"},
        {"empty URL is present, then refused", "", good_host, good_token, "Invalid URL: it is not an absolute URL."},
        {"empty host is present, then refused", good_url, "", good_token, "Only *.play.ruvohost.example is allowed"},
        {"values are not trimmed", good_url, " " + good_host, good_token, "Invalid server subdomain"},
        {"good", good_url, good_host, good_token, "ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one round only, so each case starts from the original environment.
        HostingEnvironment environment(c.url, c.host, c.token);
        const auto config = local_hosting_config_from_env(25570);
        EXPECT_EQ(config ? "ok" : config.error(), c.expected);
        // On failure there is no configuration to read, so the fields are compared only after
        // success.
        if (config) {
            EXPECT_EQ(config->url, good_url);
            EXPECT_EQ(config->host, good_host);
            EXPECT_EQ(config->token, good_token);
            // The port is the caller's argument and not a variable; it must arrive unchanged.
            EXPECT_EQ(config->local_port, 25570);
        }
    }
}

TEST(LocalHostingConfigFromEnv, ChecksThePortFirst) {
    // All three variables are good, so port 0 is the only thing left to refuse.
    HostingEnvironment environment(good_url, good_host, good_token);
    EXPECT_EQ(local_hosting_config_from_env(0).error(), "Invalid local server port");
}

}  // namespace
}  // namespace ruvo::relay
