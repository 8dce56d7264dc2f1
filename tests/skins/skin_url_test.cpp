/*
 * Checks which addresses validate_skin_url lets through, without any network access. A wrong
 * scheme gives one error text and an unacceptable host another, so the tests also pin which check
 * comes first. Accepted addresses come back parsed, and their normalised form is compared.
 */
#include "skins/skin_url.hpp"

#include <string>

#include <gtest/gtest.h>

namespace ruvo::skins {
namespace {

TEST(SkinUrl, RefusesEveryOtherSchemeBeforeLookingAtTheHost) {
    // Some of these also have a local host or none at all, yet they must get the scheme text and
    // not the address text.
    for (const char* address : {"http://textures.minecraft.net/texture/a", "http://localhost/x", "HTTP://127.0.0.1/",
                                "ftp://example.com/skin.png", "file:///etc/passwd", "data:image/png;base64,AAAA",
                                "wss://example.com/"}) {
        EXPECT_EQ(validate_skin_url(address).error(), skin_needs_https_text) << address;
    }
}

TEST(SkinUrl, RefusesLocalPrivateAndUnreadableAddresses) {
    for (const char* address : {
             "no address", "", "https://", "https://:443/", "//textures.minecraft.net/x",
             // names
             "https://localhost/", "https://LocalHost:8443/", "https://a.b.localhost/", "https://printer.local/",
             "https://.local/", "https://localhost./", "https://%6C%6Fcalhost/",
             // IPv4, in every notation the URL rules read
             "https://10.0.0.5/", "https://172.20.1.1/", "https://172.31.255.255/", "https://192.168.1.10/",
             "https://169.254.169.254/", "https://127.0.0.1/", "https://127.8.9.10/", "https://0.0.0.0/",
             "https://2130706433/", "https://0x7f.1/", "https://0177.1/", "https://0/", "https://012.1/",
             "https://\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x97.0.0.1/",
             // IPv6, and IPv6 that carries an IPv4 address
             "https://[::1]/", "https://[::]/", "https://[fd00::1]/", "https://[fc12:3456::1]/",
             "https://[fe80::1]/", "https://[febf:ffff::1]/", "https://[::ffff:127.0.0.1]/",
             "https://[::ffff:7f00:1]/", "https://[::ffff:10.0.0.1]/", "https://[::ffff:192.168.0.1]/",
             "https://[::127.0.0.1]/", "https://[0:0:0:0:0:ffff:a9fe:a9fe]/"}) {
        auto url = validate_skin_url(address);
        // Stops here if an address passed, because the error is read on the next line.
        ASSERT_FALSE(url) << address << " passed as " << url->href();
        EXPECT_EQ(url.error(), invalid_skin_address_text) << address;
    }
}

TEST(SkinUrl, LetsPublicHostsThrough) {
    const std::pair<std::string, std::string> cases[] = {
        {"https://textures.minecraft.net/texture/abc", "https://textures.minecraft.net/texture/abc"},
        {"HTTPS://Textures.Minecraft.NET/a", "https://textures.minecraft.net/a"},
        {"https://172.32.0.1/", "https://172.32.0.1/"},
        {"https://172.15.255.255/", "https://172.15.255.255/"},
        {"https://11.0.0.1/", "https://11.0.0.1/"},
        {"https://169.255.0.1/", "https://169.255.0.1/"},
        {"https://[2001:db8::1]/", "https://[2001:db8::1]/"},
        {"https://[fec0::1]/", "https://[fec0::1]/"},
        {"https://[::ffff:8.8.8.8]/", "https://[::ffff:808:808]/"},
        {"https://local.example/", "https://local.example/"},
        {"https://localhost.example/", "https://localhost.example/"},
    };
    for (const auto& [address, href] : cases) {
        auto url = validate_skin_url(address);
        ASSERT_TRUE(url) << address;
        EXPECT_EQ(url->href(), href);
    }
}

}  // namespace
}  // namespace ruvo::skins
