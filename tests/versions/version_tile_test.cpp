// Artwork tiles: the scale-and-cut plan, the rendering of real pictures of every format, the
// refusals, and the whole command against an HTTPS fake answering under allow-listed names.

#include "versions/catalogue/version_tile.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "artwork_fixtures.hpp"
#include "core/base64.hpp"
#include "core/http/user_agent.hpp"
#include "support/fake_http_server.hpp"
#include "support/runtime_task.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::versions {
namespace {

using artwork_testing::decode_tile;
using artwork_testing::near;
using artwork_testing::stripes;

constexpr artwork_testing::Rgb red{255, 0, 0}, lime{0, 255, 0}, blue{0, 0, 255};

// A failed rendering is recorded without ending the test and yields an empty image, so a size
// assertion in the caller stops it before pixels are sampled.
core::RgbaImage rendered(const std::string& bytes) {
    const auto jpeg = render_version_tile(bytes);
    if (!jpeg) {
        ADD_FAILURE() << jpeg.error();
        return {};
    }
    return decode_tile(*jpeg);
}

TEST(PlanVersionTile, ScalesToCoverTheTileAndCutsAroundTheCentre) {
    struct Case {
        std::uint32_t width, height;
        std::uint32_t scaled_width, scaled_height, x, y;
    };
    // The scale is the larger of 512/width and 216/height, so both sides cover the tile and the
    // surplus is halved around the centre. For 2000 x 216 that is max(0.256, 1) = 1, and x = (2000
    // - 512) / 2 = 744. For 256 x 216 it is max(2, 1) = 2, giving 512 x 432 and y = (432 - 216) /
    // 2 = 108.
    const Case cases[] = {
        {1024, 432, 512, 216, 0, 0},    // halved, nothing cut
        {2000, 216, 2000, 216, 744, 0}, // kept, cut across
        {256, 216, 512, 432, 0, 108},   // doubled, cut down
        {512, 216, 512, 216, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const auto plan = plan_version_tile(c.width, c.height);
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->width, c.scaled_width);
        EXPECT_EQ(plan->height, c.scaled_height);
        EXPECT_EQ(plan->window.x, c.x);
        EXPECT_EQ(plan->window.y, c.y);
        EXPECT_EQ(plan->window.width, tile_width);
        EXPECT_EQ(plan->window.height, tile_height);
    }
    // Slivers whose scaled size would take gigabytes.
    EXPECT_FALSE(plan_version_tile(1, 60000));
    // Covering the tile takes a scale of 216 here, which makes 12,960,000 x 216, or about 2.8
    // billion pixels.
    EXPECT_FALSE(plan_version_tile(60000, 1));
}

TEST(RenderVersionTile, PicturesOfEverySizeBecomeTilesOfTheirCentre) {
    test::TempDir temp;
    // Halved whole: red left, blue right.
    const auto halved = rendered(stripes(temp, "wide.png", 'h', {{"red", 512}, {"blue", 512}}, 432));
    ASSERT_EQ(halved.width, 512u);
    ASSERT_EQ(halved.height, 216u);
    // The seam falls at x = 256 after halving. The closest samples, 250 and 262, keep six pixels
    // away from it, since scaling and JPEG both smear a hard edge.
    EXPECT_TRUE(near(halved, 10, 108, red));
    EXPECT_TRUE(near(halved, 250, 10, red));
    EXPECT_TRUE(near(halved, 262, 200, blue));
    EXPECT_TRUE(near(halved, 501, 108, blue));

    // Cut at x = 744 and at y = 108: only the lime middle remains, edge to edge.
    const auto across = rendered(stripes(temp, "long.png", 'h', {{"red", 744}, {"lime", 512}, {"blue", 744}}, 216));
    // The height of 216 is doubled to 432, so the lime band from 54 to 162 ends up at 108 to 324,
    // exactly the window that is cut out.
    const auto down = rendered(stripes(temp, "tall.png", 'v', {{"red", 54}, {"lime", 108}, {"blue", 54}}, 256));
    for (const auto* tile : {&across, &down}) {
        ASSERT_EQ(tile->width, 512u);
        ASSERT_EQ(tile->height, 216u);
        // The centre and four points one pixel in from the edges: a window that had slipped would
        // bring red or blue into a corner.
        for (const auto& [x, y] : {std::pair{1u, 1u}, {256u, 108u}, {510u, 214u}, {1u, 214u}, {510u, 1u}}) {
            EXPECT_TRUE(near(*tile, x, y, lime)) << x << "," << y;
        }
    }
}

TEST(RenderVersionTile, EveryFormatIsRecognisedFromItsBytes) {
    test::TempDir temp;
    // The extra arguments choose how the picture is encoded. ICO appears twice because such a file
    // can hold either a bitmap or a whole PNG. The renderer receives only the bytes, so the file
    // names cannot help it.
    const std::pair<const char*, std::vector<std::string>> files[] = {
        {"a.png", {}}, {"a.jpg", {}}, {"a.gif", {}}, {"a.webp", {"-c:v", "libwebp", "-lossless", "1"}},
        {"a.bmp", {"-pix_fmt", "bgr24"}}, {"a.ico", {"-pix_fmt", "bgra"}}, {"png.ico", {"-c:v", "png"}},
    };
    for (const auto& [file, extra] : files) {
        SCOPED_TRACE(file);
        // 256 x 108 is doubled to exactly 512 x 216, so nothing is cut and the colours meet at x =
        // 256.
        const auto tile = rendered(stripes(temp, file, 'h', {{"red", 128}, {"blue", 128}}, 108, extra));
        ASSERT_EQ(tile.width, 512u);
        ASSERT_EQ(tile.height, 216u);
        EXPECT_TRUE(near(tile, 100, 108, red));
        EXPECT_TRUE(near(tile, 400, 108, blue));
    }
}

TEST(RenderVersionTile, TransparencyIsDroppedNotBlended) {
    test::TempDir temp;
    // Red with an alpha of zero. JPEG has no alpha channel, so the stored colour has to come
    // through; blending would show the background's colour instead.
    const auto png = artwork_testing::draw(temp, "clear.png", "color=c=red@0.0:s=512x216,format=rgba");
    const auto tile = rendered(png);
    EXPECT_TRUE(near(tile, 256, 108, red));
}

TEST(RenderVersionTile, OversizedOrBrokenArtworkIsRefused) {
    using namespace std::string_literals;
    test::TempDir temp;
    const auto small = stripes(temp, "small.png", 'h', {{"red", 300}, {"blue", 300}}, 300);
    // A header announcing 8000 x 6000 pixels and no pixel data at all: refused on the header's
    // word, not found broken by a decoder.
    const auto huge_header = "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x1f\x40\0\0\x17\x70\x08\x06\0\0\0\0\0\0\0"s;
    // The sliver is a real picture, refused for the size it would scale to. The header's bytes 1f
    // 40 and 17 70 are 8000 and 6000. The third case is a good picture padded to one byte over the
    // limit, and the last is the same picture cut off after 100 bytes.
    const std::pair<std::string, std::string> cases[] = {
        {artwork_testing::draw(temp, "sliver.png", "color=c=red:s=1x60000"), "Artwork is too large"},
        {huge_header, "Artwork is too large"},
        {small + std::string(max_artwork_bytes + 1 - small.size(), '\0'), "Artwork is too large"},
        {"<html>not found</html>", "Invalid artwork image: "},
        {small.substr(0, 100), "Invalid artwork image: "},
    };
    for (const auto& [bytes, expected] : cases) {
        const auto tile = render_version_tile(bytes);
        ASSERT_FALSE(tile) << expected;
        EXPECT_TRUE(tile.error().starts_with(expected)) << tile.error();
        // This message is complete as it stands, whereas the other one goes on with details and
        // can only be compared by its beginning.
        if (expected == "Artwork is too large") {
            EXPECT_EQ(tile.error(), expected);
        }
    }
    // Exactly at the limit is fine: bytes after the picture's end do not count against it.
    EXPECT_TRUE(render_version_tile(small + std::string(max_artwork_bytes - small.size(), '\0')));
}

// Runs the whole command against a local HTTPS server that answers under several host names, with
// real pictures as bodies.
class TileCommand : public ::testing::Test {
protected:
    std::string url(std::string_view host, std::string_view path) const {
        return fmt::format("https://{}:{}{}", host, server.port(), path);
    }
    // Undoes each layer of the answer, base64 and then JPEG. An error of the command is passed on
    // word for word, so that tests can compare the text.
    Result<core::RgbaImage> fetch(const std::string& address) {
        auto answer = test::run_on_runtime(fetch_version_tile_image(address));
        if (!answer) return fail(answer.error());
        auto jpeg = core::decode_base64(*answer);
        if (!jpeg) return fail("the answer is not base64: " + *answer);
        return decode_tile(*jpeg);
    }
    bool host_was_asked(std::string_view host) const {
        for (const auto& request : server.requests()) {
            // Only the beginning is compared, because the Host header also carries the port.
            if (request.headers.get("host").value_or("").starts_with(host)) return true;
        }
        return false;
    }

    test::TempDir temp;
    // The order of these members matters: `endpoints` calls into `server` and `picture` draws in
    // `temp`, so each must come after what it uses. In reverse, `endpoints` is destroyed before
    // the server it points to. The server answers for evil.test as well, so a request sent there
    // would be recorded and not just fail.
    test::FakeHttpServer server{{.https = true, .hosts = {"minecraft.wiki", "img.minecraft.wiki", "evil.test"}}};
    test::ScopedEndpoints endpoints{[this](core::http::Endpoints& e) { server.apply_to(e); }};
    std::string picture = stripes(temp, "wide.png", 'h', {{"red", 512}, {"blue", 512}}, 432);
};

TEST_F(TileCommand, FetchesScalesAndAnswersBase64Jpeg) {
    server.route("GET", "/tile.png", {.body = picture});
    const auto tile = fetch(url("minecraft.wiki", "/tile.png"));
    ASSERT_TRUE(tile) << tile.error();
    ASSERT_EQ(tile->width, 512u);
    ASSERT_EQ(tile->height, 216u);
    EXPECT_TRUE(near(*tile, 100, 108, red));
    EXPECT_TRUE(near(*tile, 400, 108, blue));
    const auto requests = server.requests();
    // A single request: the picture is fetched directly, with no probe beforehand.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].headers.get("user-agent"), "RUVO/0.19.3 (ruvo.example)");
    EXPECT_EQ(requests[0].headers.get("accept"), "image/*,*/*;q=0.8");
}

TEST_F(TileCommand, RedirectsAreFollowedOnlyWithinTheAllowList) {
    server.route("GET", "/tile.png", {.body = picture});
    server.route("GET", "/to-image-host", test::FakeResponse::redirect(url("img.minecraft.wiki", "/tile.png")));
    server.route("GET", "/to-elsewhere", test::FakeResponse::redirect(url("evil.test", "/tile.png")));
    server.route("GET", "/to-plain-http", test::FakeResponse::redirect(fmt::format("http://minecraft.wiki:{}/tile.png", server.port())));

    // A redirect from one allowed host to another is followed to the picture.
    EXPECT_TRUE(fetch(url("minecraft.wiki", "/to-image-host")));
    EXPECT_EQ(fetch(url("minecraft.wiki", "/to-elsewhere")).error(), "Artwork host is not allowed");
    // The refusal has to come before the second request, not after its answer; an error message
    // alone would not show that.
    EXPECT_FALSE(host_was_asked("evil.test"));
    // The client itself never steps down to plain http.
    EXPECT_FALSE(fetch(url("minecraft.wiki", "/to-plain-http")));
}

TEST_F(TileCommand, EachFailureIsWordedByItsStep) {
    const std::string over_limit(max_artwork_bytes + 1, 'x');
    // Announced too large, and sent so slowly that reading it would outlast the test.
    server.route("GET", "/announced", {.body = std::string(9'000'000, 'x'), .trickle = test::Trickle{1000, std::chrono::milliseconds(200)}});
    // A chunked answer announces no length, so the limit can only be noticed while the body is
    // being read.
    server.route("GET", "/unannounced", {.body = over_limit, .chunked = true});
    // The connection breaks after the headers have been accepted, which is worded as a failed
    // download and not as a failed request.
    server.route("GET", "/broken", {.body = picture, .break_after = 100});
    server.route("GET", "/page", {.body = "<html>Sorry</html>"});
    // Padded to exactly the limit and sent without a length, to show that the running count does
    // not refuse one byte too early.
    server.route("GET", "/at-limit", {.body = picture + std::string(max_artwork_bytes - picture.size(), '\0'), .chunked = true});

    // No route exists for /missing, hence the 404. Port 1 is used as one where nothing listens, so
    // the connection itself fails. The plain http address is refused for its scheme. Expectations
    // ending in a colon and a blank are followed by details that vary.
    const std::pair<std::string, std::string> cases[] = {
        {url("minecraft.wiki", "/missing"), "Artwork HTTP 404 Not Found"},
        {url("minecraft.wiki", "/announced"), "Artwork is too large"},
        {url("minecraft.wiki", "/unannounced"), "Artwork is too large"},
        {url("minecraft.wiki", "/broken"), "Artwork download failed: "},
        {url("minecraft.wiki", "/page"), "Invalid artwork image: "},
        {"https://minecraft.wiki:1/tile.png", "Artwork request failed: "},
        {fmt::format("http://minecraft.wiki:{}/tile.png", server.port()), "Artwork URL must be HTTPS"},
    };
    for (const auto& [address, expected] : cases) {
        SCOPED_TRACE(address);
        const auto tile = fetch(address);
        ASSERT_FALSE(tile);
        EXPECT_TRUE(tile.error().starts_with(expected)) << tile.error();
    }
    EXPECT_TRUE(fetch(url("minecraft.wiki", "/at-limit")));
}

}  // namespace
}  // namespace ruvo::versions
