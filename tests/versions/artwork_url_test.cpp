/*
 * Checks which artwork addresses may be fetched and under which host they are known. The cases
 * cover the spellings that URL parsers tidy up, because the decision has to rest on the normalised
 * address and not on the raw text.
 */
#include "versions/catalogue/artwork_url.hpp"

#include <gtest/gtest.h>

namespace ruvo::versions {
namespace {

TEST(ValidateArtworkUrl, AllowsHttpsAddressesOfListedDomainsOnly) {
    struct Case {
        const char* url;
        const char* outcome;  // the normalised host, or the error
    };
    // Accepted hosts come out in lower case, without a trailing dot or port. Surrounding blanks
    // and inner line breaks vanish, and backslashes before the query count as slashes. A listed
    // domain matches only at a dot, so notminecraft.wiki fails, and text before an @ is user
    // information, which makes evil.test the host.
    const Case cases[] = {
        {"https://minecraft.wiki/images/a.png", "minecraft.wiki"},
        {"https://MINECRAFT.Wiki./a.png", "minecraft.wiki"},
        {"https://a.b.minecraft.wiki/a.png", "a.b.minecraft.wiki"},
        {"https://static.wikia.nocookie.net/x/a.png?cb=1", "static.wikia.nocookie.net"},
        {"https://www.minecraft.net:8443/a.jpg", "www.minecraft.net"},
        {"https://ruvo.example/tiles/1.21.png", "ruvo.example"},
        {" \thttps://minecraft.wiki/a\n.png \r\n", "minecraft.wiki"},
        {"https:\\\\minecraft.wiki\\a.png", "minecraft.wiki"},
        {"https://notminecraft.wiki/a.png", "Artwork host is not allowed"},
        {"https://minecraft.wiki.evil.test/a.png", "Artwork host is not allowed"},
        {"https://minecraft.wiki@evil.test/a.png", "Artwork host is not allowed"},
        {"https://127.0.0.1/a.png", "Artwork host is not allowed"},
        {"https://./a.png", "Artwork host is not allowed"},
        {"http://minecraft.wiki/a.png", "Artwork URL must be HTTPS"},
        {"ftp://minecraft.wiki/a.png", "Artwork URL must be HTTPS"},
        {"data:image/png;base64,AAAA", "Artwork URL must be HTTPS"},
        {"minecraft.wiki/a.png", "Invalid artwork URL"},
        {"//minecraft.wiki/a.png", "Invalid artwork URL"},
        {"https://", "Invalid artwork URL"},
        {"", "Invalid artwork URL"},
    };
    for (const auto& c : cases) {
        const auto checked = validate_artwork_url(c.url);
        // One column serves both outcomes: the host when the address is accepted, otherwise the
        // error text.
        EXPECT_EQ(checked ? checked->host : checked.error(), c.outcome) << c.url;
    }
}

TEST(ValidateArtworkUrl, TheAddressRequestedIsTheOneChecked) {
    const auto checked = validate_artwork_url(" https://minecraft.wiki/a\t.png?x=\\y ");
    ASSERT_TRUE(checked) << checked.error();
    // The returned text has lost the blanks and the tab, so a caller must request this text and
    // not its own input. In the query the backslash stays as it is, unlike in the path.
    EXPECT_EQ(checked->text, "https://minecraft.wiki/a.png?x=\\y");
}

TEST(IsMakerSiteHost, TheSiteAndItsSubDomains) {
    EXPECT_TRUE(is_maker_site_host("ruvo.example"));
    EXPECT_TRUE(is_maker_site_host("cdn.ruvo.example"));
    // The name ends in the same letters but has no dot before them, so a plain suffix test would
    // wrongly accept it.
    EXPECT_FALSE(is_maker_site_host("evilruvo.example"));
    EXPECT_FALSE(is_maker_site_host("minecraft.wiki"));
}

}  // namespace
}  // namespace ruvo::versions
