/*
 * Checks the content security policy sent with each page. A configured policy maps directive names
 * to sources, held either as one text or as a list. For a page, the placeholders in its text are
 * replaced by fresh nonces, and those nonces and the page's hashes are added to the script and
 * style directives of a copy, which is then rendered as the header. Most tests pass a counting
 * nonce source, so that the exact header can be compared.
 */
#include "config/content_security_policy.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "config/policy_header.hpp"

namespace ruvo::config {
namespace {

using Sources = std::vector<std::string>;

constexpr std::string_view hash_a = "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='";
constexpr std::string_view hash_b = "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='";

// Each source made here starts again at 1, so the first nonce drawn in a test is always "1". The
// lambda must be mutable because it advances its own counter.
NonceSource counting_nonces() {
    return [next = std::uint64_t{0}]() mutable { return ++next; };
}

TEST(ConfiguredPolicy, HoldsTheTwelveDirectivesOfThePages) {
    const auto policy = configured_policy();
    ASSERT_EQ(policy.size(), 12u);
    // The name must be present, as the search result is used unchecked. std::get also throws if
    // the directive is held as a list instead of one text.
    const auto text = [&](std::string_view name) { return std::get<std::string>(policy.find(name)->second); };
    EXPECT_EQ(text("connect-src").size(), 146u);
    EXPECT_EQ(text("connect-src"),
              "'self' ipc: http://ipc.localhost asset: http://asset.localhost https: wss: ws://localhost:* "
              "ws://127.0.0.1:* http://localhost:* http://127.0.0.1:*");
    EXPECT_EQ(text("default-src"), "'self' ipc: http://ipc.localhost");
    EXPECT_EQ(text("img-src"), "'self' asset: http://asset.localhost https: data: blob:");
    EXPECT_EQ(text("media-src"), text("img-src") + " http://127.0.0.1:*");
    EXPECT_EQ(text("font-src"), "'self' data: https:");
    EXPECT_EQ(text("script-src"), "'self'");
    EXPECT_EQ(text("style-src"), "'self' 'unsafe-inline'");
    EXPECT_EQ(text("worker-src"), "'self' blob:");
    for (const char* none : {"form-action", "frame-src", "object-src"}) EXPECT_EQ(text(none), "'none'");
    EXPECT_EQ(text("base-uri"), "'self'");
}

TEST(RenderPolicy, SeparatesDirectivesAndSourcesBySingleMarks) {
    const ContentSecurityPolicy policy = {{"a-src", std::string("'self' x:")}, {"b-src", Sources{"'none'"}},
                                          {"c-src", Sources{"'self'", "y:"}}};
    // A text is written as it stands and a list is joined by single spaces; "; " stands only
    // between directives, never after the last.
    EXPECT_EQ(render_policy(policy), "a-src 'self' x:; b-src 'none'; c-src 'self' y:");
    EXPECT_EQ(render_policy({}), "");
}

TEST(PolicyForPage, PutsNoncesInPageOrderBeforeTheHashes) {
    const CspHashEntry hashes[] = {{CspHashKind::Script, hash_a}, {CspHashKind::Script, hash_b}};
    const auto page = fmt::format("<a>{}<b>{}", script_nonce_placeholder, script_nonce_placeholder);
    const auto result = policy_for_page(configured_policy(), false, page, hashes, counting_nonces());
    // Placeholders are numbered from left to right, and the header lists the nonces in that same
    // order, after the configured sources and before the hashes.
    EXPECT_EQ(result.page_text, "<a>1<b>2");
    const auto directives = test::parse_policy_header(result.header);
    EXPECT_EQ(directives.at("script-src"),
              (Sources{"'self'", "'nonce-1'", "'nonce-2'", std::string(hash_a), std::string(hash_b)}));
    // The page has no style placeholder and no style hash, so this directive stays as configured.
    EXPECT_EQ(directives.at("style-src"), (Sources{"'self'", "'unsafe-inline'"}));
}

TEST(PolicyForPage, SendsADirectiveWithoutNoncesOrHashesAsConfigured) {
    const auto policy = configured_policy();
    const auto result = policy_for_page(policy, false, "<p>", {}, counting_nonces());
    EXPECT_EQ(result.header, render_policy(policy));
    EXPECT_EQ(result.page_text, "<p>");
}

TEST(PolicyForPage, CreatesAMissingDirectiveBeginningWithSelf) {
    const CspHashEntry hashes[] = {{CspHashKind::Style, hash_a}};
    const ContentSecurityPolicy policy = {{"default-src", std::string("'self'")}};
    const auto result = policy_for_page(policy, false, std::string(style_nonce_placeholder), hashes, counting_nonces());
    // The new style-src starts from 'self' and does not copy the sources of default-src.
    EXPECT_EQ(result.header, fmt::format("default-src 'self'; style-src 'self' 'nonce-1' {}", hash_a));
}

TEST(PolicyForPage, ComparesWholeSourceTokensForSelf) {
    const CspHashEntry hashes[] = {{CspHashKind::Script, hash_a}};
    // A text is split at spaces before 'self' is looked for, so "'self'x" does not count. A list
    // element is compared whole: the single element "'self' x:" is not equal to 'self', which is
    // therefore added once more.
    const struct {
        DirectiveSources configured;
        std::string rendered;
    } cases[] = {
        {std::string("'self'"), fmt::format("script-src 'self' {}", hash_a)},
        {std::string("https: 'self' blob:"), fmt::format("script-src https: 'self' blob: {}", hash_a)},
        {std::string("'self'x https:"), fmt::format("script-src 'self'x https: 'self' {}", hash_a)},
        {std::string("'selfish'"), fmt::format("script-src 'selfish' 'self' {}", hash_a)},
        {Sources{"'self'"}, fmt::format("script-src 'self' {}", hash_a)},
        {Sources{"'self' x:"}, fmt::format("script-src 'self' x: 'self' {}", hash_a)},
    };
    for (const auto& c : cases) {
        const ContentSecurityPolicy policy = {{"script-src", c.configured}};
        EXPECT_EQ(policy_for_page(policy, false, "", hashes, counting_nonces()).header, c.rendered);
    }
}

TEST(PolicyForPage, LeavesExemptDirectivesAndTheirPlaceholdersAlone) {
    const CspHashEntry hashes[] = {{CspHashKind::Script, hash_a}, {CspHashKind::Style, hash_b}};
    const auto page = fmt::format("{}{}", script_nonce_placeholder, style_nonce_placeholder);
    const auto policy = configured_policy();

    // The value true exempts every directive: neither nonces nor hashes are added, and the
    // placeholders stay in the page.
    const auto all = policy_for_page(policy, true, page, hashes, counting_nonces());
    EXPECT_EQ(all.header, render_policy(policy));
    EXPECT_EQ(all.page_text, page);

    // A list exempts only the directives it names, so styles are still processed.
    const auto scripts_only = policy_for_page(policy, Sources{"script-src"}, page, hashes, counting_nonces());
    const auto directives = test::parse_policy_header(scripts_only.header);
    EXPECT_EQ(directives.at("script-src"), Sources{"'self'"});
    EXPECT_EQ(directives.at("style-src"), (Sources{"'self'", "'unsafe-inline'", "'nonce-1'", std::string(hash_b)}));
    // The style nonce is 1 although the script placeholder comes first in the page, so no nonce is
    // drawn for an exempt directive.
    EXPECT_EQ(scripts_only.page_text, fmt::format("{}1", script_nonce_placeholder));
}

TEST(PolicyForPage, NeverChangesTheConfiguredPolicyAndDrawsFreshNonces) {
    const auto policy = configured_policy();
    const auto before = render_policy(policy);
    const std::string page(script_nonce_placeholder);
    // Without a fifth argument the function uses its own nonce source, so only the form of the
    // values can be checked, not the values themselves.
    const auto first = policy_for_page(policy, false, page, {});
    const auto second = policy_for_page(policy, false, page, {});
    EXPECT_EQ(render_policy(policy), before);
    EXPECT_NE(first.page_text, second.page_text);
    for (const auto& served : {first, second}) {
        const auto digits = served.page_text;
        // A nonce is an unsigned 64-bit number in decimal, whose largest value,
        // 18446744073709551615, has 20 digits.
        EXPECT_TRUE(!digits.empty() && digits.size() <= 20 && digits.find_first_not_of("0123456789") == std::string::npos)
            << digits;
        // Zero is written as "0"; any other number must not begin with a zero.
        EXPECT_TRUE(digits == "0" || digits[0] != '0') << digits;
    }
}

}  // namespace
}  // namespace ruvo::config
