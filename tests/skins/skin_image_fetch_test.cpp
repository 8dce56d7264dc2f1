/*
 * Exercises the skin image fetch against a fake https server that answers for the texture host
 * while the fixture lives. Each test registers routes on `textures` and calls the fetch with a
 * full address built from a path, then either decodes the returned icon data URL or compares the
 * error text. The redirect and address tests add a second server on loopback, whose connection
 * count must stay zero to prove that a refusal came before any connection.
 */
#include "skins/skin_image_fetch.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/http/clients.hpp"
#include "skin_fixtures.hpp"
#include "skins/skin_url.hpp"
#include "support/fake_http_server.hpp"
#include "support/runtime_task.hpp"
#include "support/scoped_endpoints.hpp"

namespace ruvo::skins {
namespace {

using test::FakeHttpServer;
using test::FakeResponse;
using test::SkinRgba;

constexpr std::string_view texture_host = "textures.minecraft.net";

// The texture host under its real name, over https with the test CA.
class SkinFetch : public ::testing::Test {
protected:
    // Must stay declared before `endpoints`: members are built in declaration order, and the
    // callback below reads this server. In reverse order of destruction the endpoints then go
    // before the server they point to.
    FakeHttpServer textures{{.https = true, .hosts = {std::string(texture_host)}}};
    test::ScopedEndpoints endpoints{[this](core::http::Endpoints& e) { textures.apply_to(e); }};

    Result<std::string> fetch(std::string_view path) {
        return fetch_skin_image_now(textures.url(path), core::http::shared_http_client());
    }
};

// The hat is half transparent on purpose. It has no red or green, so those channels of the icon
// must come from the face beneath, while its blue adds 200 * 128 / 255, about 100.
std::string png_skin(std::uint32_t width = 64, std::uint32_t height = 64) {
    return test::draw_skin_file({.width = width, .height = height, .hat = SkinRgba{0, 0, 200, 128}});
}

TEST_F(SkinFetch, GivesTheFaceOfTheSkinWhateverTheAddressAndTypeSay) {
    // PNG bytes behind a .jpg path and a text/plain type, so the format has to be recognised from
    // the content.
    textures.route("GET", "/texture/skin.jpg", {.headers = {{"Content-Type", "text/plain"}}, .body = png_skin()});

    auto icon = test::run_on_runtime(fetch_skin_image(textures.url("/texture/skin.jpg"), core::http::shared_http_client()));

    ASSERT_TRUE(icon) << icon.error();
    const auto image = test::decode_icon_data_url(*icon);
    ASSERT_EQ(image.width, 32u);
    ASSERT_EQ(image.height, 32u);
    // Opposite corners are checked, so the blended face has to reach both ends of the 32 by 32
    // icon.
    EXPECT_EQ(test::icon_pixel(image, 0, 0), (SkinRgba{99, 49, 100, 255}));
    EXPECT_EQ(test::icon_pixel(image, 31, 31), (SkinRgba{99, 49, 100, 255}));
}

TEST_F(SkinFetch, ReadsEveryKnownFormat) {
    for (const char* format : {"PNG32", "BMP", "GIF", "JPEG", "WEBP"}) {
        // Each pass registers the same path again with the bytes of the next format. Just the
        // width is compared afterwards, since a lossy format such as JPEG need not keep exact
        // colours.
        textures.route("GET", "/skin", {.body = test::draw_skin_file({.format = format})});
        auto icon = fetch("/skin");
        ASSERT_TRUE(icon) << format << ": " << icon.error();
        EXPECT_EQ(test::decode_icon_data_url(*icon).width, 32u);
    }
}

// A PNG followed by zeros up to `size` bytes: still a skin, but of that length.
std::string padded_skin(std::size_t size) {
    auto bytes = png_skin();
    // resize would cut the PNG if `size` were below its own length; the callers pass sizes around
    // the byte limit.
    bytes.resize(size, '\0');
    return bytes;
}

TEST_F(SkinFetch, TakesFourMebibytesAndNotOneByteMore) {
    textures.route("GET", "/exact", {.body = padded_skin(max_skin_bytes)});
    textures.route("GET", "/declared", {.body = padded_skin(max_skin_bytes + 1)});
    // A chunked answer carries no Content-Length, so the limit has to be enforced on the bytes as
    // they arrive.
    textures.route("GET", "/streamed", {.body = padded_skin(max_skin_bytes + 1), .chunked = true});

    EXPECT_TRUE(fetch("/exact"));
    EXPECT_EQ(fetch("/declared").error(), skin_file_too_large_text);
    EXPECT_EQ(fetch("/streamed").error(), skin_file_too_large_text);
}

TEST_F(SkinFetch, RefusesPicturesOverAThousandAndTwentyFourPixelsFromTheirHeader) {
    // Each side is limited by itself: 1025 x 64 is 65,600 pixels, far fewer than the 1,048,576 of
    // the accepted 1024 x 1024, and is still refused.
    const std::pair<std::pair<std::uint32_t, std::uint32_t>, bool> cases[] = {
        {{1024, 1024}, true}, {{1025, 64}, false}, {{64, 1025}, false}};
    for (const auto& [size, accepted] : cases) {
        textures.route("GET", "/big", {.body = png_skin(size.first, size.second)});
        auto icon = fetch("/big");
        EXPECT_EQ(icon.has_value(), accepted) << size.first << "x" << size.second;
        if (!accepted) {
            EXPECT_EQ(icon.error(), skin_image_too_large_text);
        }
    }
}

TEST_F(SkinFetch, PassesOnStatusAndDecoderFailures) {
    textures.route("GET", "/gone", {.status = 404});
    // The body is a good skin, so the status has to decide before the picture is looked at.
    textures.route("GET", "/broken", {.status = 503, .body = png_skin()});
    textures.route("GET", "/text", {.body = "just words, no picture"});
    auto damaged = png_skin();
    // 40 bytes keep the PNG signature (8) and the whole header chunk (25), so the size is readable
    // and the failure comes from the picture data.
    damaged.resize(40);
    textures.route("GET", "/damaged", {.body = damaged});

    EXPECT_EQ(fetch("/gone").error(), "404 Not Found");
    EXPECT_EQ(fetch("/broken").error(), "503 Service Unavailable");
    EXPECT_EQ(fetch("/text").error(), "The image format could not be determined");
    EXPECT_FALSE(fetch("/damaged"));
}

TEST_F(SkinFetch, FollowsRedirectsOnlyToAddressesItWouldFetch) {
    FakeHttpServer loopback({.https = true});
    loopback.route("GET", "/secret", {.body = png_skin()});
    textures.route("GET", "/moved", FakeResponse::redirect("/texture/final"));
    textures.route("GET", "/texture/final", {.body = png_skin()});
    textures.route("GET", "/to-loopback", FakeResponse::redirect(loopback.url("/secret")));
    // No test server is set up on port 1. A fetch that tried to connect would give a connection
    // error instead of the address text expected below.
    textures.route("GET", "/to-mapped", FakeResponse::redirect("https://[::ffff:127.0.0.1]:1/secret", 307));
    textures.route("GET", "/to-plain", FakeResponse::redirect("http://textures.minecraft.net/texture/final", 301));
    // The two chains sit on either side of the limit: ten redirects in a row are followed, eleven
    // are not.
    const auto chain_of_ten = textures.redirect_chain("ten", 10, "/texture/final");
    const auto chain_of_eleven = textures.redirect_chain("eleven", 11, "/texture/final");

    EXPECT_TRUE(fetch("/moved"));
    EXPECT_TRUE(fetch(chain_of_ten));
    EXPECT_EQ(fetch("/to-loopback").error(), invalid_skin_address_text);
    EXPECT_EQ(fetch("/to-mapped").error(), invalid_skin_address_text);
    EXPECT_EQ(fetch("/to-plain").error(), skin_needs_https_text);
    EXPECT_EQ(fetch(chain_of_eleven).error(), "Too many redirects: more than 10 in a row.");
    EXPECT_EQ(loopback.connection_count(), 0u);
}

TEST_F(SkinFetch, ChecksTheAddressBeforeAnyRequest) {
    FakeHttpServer loopback({.https = true});
    const auto port = std::to_string(loopback.port());
    // The first four are loopback in different notations, for example 2130706433 = 127 * 2^24 + 1.
    // They use the real port of a listening server, so a request that slipped past the check would
    // show in its connection count.
    for (const auto& address : {"https://127.0.0.1:" + port + "/", "https://2130706433:" + port + "/",
                                "https://0x7f.1:" + port + "/", "https://[::ffff:127.0.0.1]:" + port + "/",
                                "http://" + std::string(texture_host) + "/x"}) {
        EXPECT_FALSE(fetch_skin_image_now(address, core::http::shared_http_client())) << address;
    }
    EXPECT_EQ(loopback.connection_count(), 0u);
    EXPECT_TRUE(textures.requests().empty());
}

}  // namespace
}  // namespace ruvo::skins
