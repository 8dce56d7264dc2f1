/*
 * Checks how a request to open a URL is admitted or refused. Scope records of JSON entries are
 * compiled into URL patterns with a rule about the program that may be named, and the call's
 * arguments are then read and matched against them. Area scopes are compiled on first use and
 * cached, while command scopes are ready once the authority is built and count only for calls that
 * carry their grant. The later tests take the program rule, the compiler and the cache by
 * themselves.
 */
#include "config/command_scopes.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "config/permission_authority.hpp"

namespace ruvo::config {
namespace {

using Json = nlohmann::ordered_json;

ScopeRecord opener_record() {
    ScopeRecord record;
    for (const char* pattern : {"mailto:*", "tel:*", "http://*", "https://*"}) record.allow.push_back({{"url", pattern}});
    return record;
}

// Holds an authority whose only scope belongs to the area "opener". It is tied to no command, so
// open() can pass an empty list of grants and still have the patterns apply.
class OpenUrl : public ::testing::Test {
protected:
    OpenUrl() {
        AccessTables tables;
        tables.area_scopes["opener"] = opener_record();
        authority = make_permission_authority({}, std::move(tables));
    }

    Result<std::string> open(Json args) const { return admit_open_url(authority, {}, args); }

    PermissionAuthority authority;
};

TEST_F(OpenUrl, AdmitsOnlyMailTelephoneAndWebUrlsWithoutAProgram) {
    const struct {
        const char* url;
        bool admitted;
    } cases[] = {
        {"https://example.com/path?q=1#frag", true},
        {"http://example.com", true},
        {"mailto:", true},
        {"tel:", true},
        {"mailto:someone@example.com", true},
        {"http:\\\\example.com", true},  // each literal "/" also takes a backslash
        {"HTTPS://example.com", false},
        {"Mailto:someone@example.com", false},
        {" https://example.com", false},
        {"https:/example.com", false},
        {"ftp://example.com", false},
        {"file:///etc/passwd", false},
        {"data:text/html,<script>x</script>", false},
        {"javascript:alert(1)", false},
        {"", false},
    };
    // Patterns cover the whole text and respect case, so a leading space or "HTTPS" fails.
    // "mailto:" alone passes because "*" also takes an empty run. An admitted URL comes back
    // unchanged, with its backslashes.
    for (const auto& c : cases) {
        auto admitted = open({{"url", c.url}});
        EXPECT_EQ(admitted.has_value(), c.admitted) << c.url;
        if (admitted) EXPECT_EQ(*admitted, c.url);
        else EXPECT_EQ(admitted.error(), std::string("Not allowed to open url ") + c.url);
    }
}

TEST_F(OpenUrl, RefusesACallThatNamesAProgram) {
    auto refused = open({{"url", "https://example.com"}, {"with", "firefox"}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Not allowed to open url https://example.com with firefox");
    // A JSON null counts as no program named.
    EXPECT_TRUE(open({{"url", "https://example.com"}, {"with", nullptr}}));
}

TEST_F(OpenUrl, RejectsBadArgumentsWithTheReadersMessage) {
    const struct {
        Json args;
        const char* error;
    } cases[] = {
        {Json::object(), "invalid args `url` for command `open_url`: missing field `url`"},
        {Json{{"url", 5}}, "invalid args `url` for command `open_url`: expected a text, found 5"},
        {Json{{"url", "https://x"}, {"with", true}}, "invalid args `with` for command `open_url`: expected a text, found true"},
    };
    for (const auto& c : cases) {
        auto refused = open(c.args);
        ASSERT_FALSE(refused) << c.args.dump();
        EXPECT_EQ(refused.error(), c.error);
    }
}

TEST(OpenUrlScope, ABrokenScopeIsReportedBeforeTheArgumentsAndNotKept) {
    AccessTables tables;
    // Three stars in a row are no valid pattern. Building the authority still succeeds, since an
    // area scope is compiled only when a call needs it.
    tables.area_scopes["opener"].allow.push_back({{"url", "https://***"}});
    const auto authority = make_permission_authority({}, std::move(tables));
    // The empty arguments would fail too, so the scope error shows which check runs first. The
    // second call must report it again, as a failed compilation leaves nothing in the cache.
    for (int call = 0; call < 2; ++call) {
        auto refused = admit_open_url(authority, {}, Json::object());
        ASSERT_FALSE(refused);
        EXPECT_TRUE(refused.error().starts_with("error deserializing scope: invalid pattern")) << refused.error();
    }
    EXPECT_TRUE(authority.area_scope_cache.empty());
}

TEST(OpenUrlScope, DenyEntriesAndCommandScopesCount) {
    AccessTables tables;
    tables.area_scopes["opener"] = opener_record();
    tables.area_scopes["opener"].deny.push_back({{"url", "https://blocked.example/*"}});
    tables.command_scopes[7].allow.push_back({{"url", "steam://*"}, {"app", true}});
    auto authority = make_permission_authority({}, std::move(tables));
    // No call has been made yet, so command scopes are compiled while the authority is built.
    ASSERT_TRUE(authority.command_scope_cache.contains(7));
    CommandGrant keyed{7, {}, {}, LocalGrant{}};
    const CommandGrant* grants[] = {&keyed};
    EXPECT_FALSE(admit_open_url(authority, grants, {{"url", "https://blocked.example/x"}}));
    EXPECT_TRUE(admit_open_url(authority, grants, {{"url", "steam://run/1"}, {"with", "steam"}}));
    // Without the grant the command scope is not consulted, and the area scope alone has no
    // pattern for "steam:".
    EXPECT_FALSE(admit_open_url(authority, {}, {{"url", "steam://run/1"}}));
}

TEST(AppRule, DecidesWhichProgramACallMayName) {
    const std::optional<std::string> none;
    const std::optional<std::string> firefox = "firefox";
    EXPECT_TRUE(AppRule{}.accepts(none));
    EXPECT_FALSE(AppRule{}.accepts(firefox));
    // The outer parentheses keep the commas inside the braces from splitting the macro's argument.
    EXPECT_TRUE((AppRule{AppRule::Kind::Any, {}}.accepts(firefox)));
    // Never refuses even a call without a program, which the default rule accepts.
    EXPECT_FALSE((AppRule{AppRule::Kind::Never, {}}.accepts(none)));
    EXPECT_TRUE((AppRule{AppRule::Kind::Named, "firefox"}.accepts(firefox)));
    EXPECT_FALSE((AppRule{AppRule::Kind::Named, "firefox"}.accepts(none)));
    EXPECT_FALSE((AppRule{AppRule::Kind::Named, "Firefox"}.accepts(firefox)));
}

TEST(CompileUrlScope, ReadsEntriesAndRefusesMalformedOnes) {
    ScopeRecord good;
    // An entry with "path" instead of "url" is skipped and an unknown extra key is tolerated, so
    // two of the three entries remain.
    good.allow = {Json{{"url", "https://*"}, {"app", "firefox"}}, Json{{"path", "$HOME/*"}}, Json{{"url", "x"}, {"other", 1}}};
    auto scope = compile_url_scope(good);
    ASSERT_TRUE(scope) << scope.error();
    EXPECT_EQ(scope->allow.size(), 2u);  // the path entry never matches a URL
    for (const Json& bad : {Json("https://*"), Json{{"url", 5}}, Json{{"app", true}}, Json{{"url", "x"}, {"app", 1}}}) {
        ScopeRecord record;
        // The bad entry goes into the deny list, which must be checked as strictly as the allow
        // list: dropping it quietly would lift a ban.
        record.deny = {bad};
        auto refused = compile_url_scope(record);
        ASSERT_FALSE(refused) << bad.dump();
        EXPECT_TRUE(refused.error().starts_with("error deserializing scope: ")) << refused.error();
    }
}

TEST(ScopeCache, CompilesOnceForConcurrentFirstCalls) {
    // The cache is filled through a const object, so calls that look read-only can still race on
    // the first fill.
    const ScopeCache cache;
    const auto record = opener_record();
    std::vector<std::shared_ptr<const UrlScope>> seen(16);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // Each thread writes only its own element, so the vector needs no lock; the joins below
        // come before the first read.
        threads.emplace_back([&, i] { seen[i] = *cache.url_scope("opener", record); });
    }
    for (auto& thread : threads) thread.join();
    // The vector keeps every result alive, so two separate compilations could not show the same
    // address by reuse.
    for (const auto& scope : seen) EXPECT_EQ(scope.get(), seen.front().get());
    // An empty record would compile to a scope without entries. Getting the old pointer shows that
    // the name alone is the cache key.
    EXPECT_EQ(cache.url_scope("opener", ScopeRecord{})->get(), seen.front().get());  // cached: not read again
}

}  // namespace
}  // namespace ruvo::config
