// Background pictures as the pages show them: the file itself or a JPEG copy, made by our own
// decoders and encoder from pictures written by the system's ffmpeg.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "desktop/image_file.hpp"
#include "media/image_playback.hpp"
#include "media/playback_cache.hpp"
#include "playback_fixture.hpp"

namespace ruvo::media::playback_test {
namespace {

// Checks which file a page is given for a background picture: the picture itself, or a JPEG copy
// scaled down to the limit of the requested kind. The picture tests write their files through
// ffmpeg into the backgrounds folder of a temporary data folder, ask for a source, and decode the
// answered copy to check its size or pixels. Copies land in the playback cache folder, so a test
// that asks twice sees what its first request left there. Two plain tests at the end cover the
// choice of kind and the size arithmetic without files.
class ImagePlayback : public PlaybackTest {
protected:
    // One frame of an ffmpeg source as a picture file in the backgrounds folder.
    fs::path picture(const std::string& name, const std::string& source, std::vector<std::string> extra = {}) const {
        const fs::path file = temp / "backgrounds" / name;
        fs::create_directories(file.parent_path());
        std::vector<std::string> args{"-f", "lavfi", "-i", source};
        args.insert(args.end(), extra.begin(), extra.end());
        // One frame is the default, and a caller's own -frames:v is kept, so the animated cases
        // get their 5 frames. ffmpeg applies output options to the file named after them, so this
        // must come before the path.
        if (std::find(extra.begin(), extra.end(), "-frames:v") == extra.end()) args.insert(args.end(), {"-frames:v", "1"});
        args.push_back(file.string());
        test::run_ffmpeg(args);
        return file;
    }
    Result<std::string> resolve(const fs::path& image, std::optional<std::string_view> kind) {
        return resolve_image_source(app, temp.path(), image.string(), kind);
    }
    static core::RgbaImage decoded_jpeg(const std::string& file) {
        auto image = desktop::decode_image_file(file, desktop::ImageFormat::jpeg);
        EXPECT_TRUE(image) << file << ": " << (image ? "" : image.error());
        // The failure is already recorded above; the empty image only keeps a failed result from
        // being read.
        return image.value_or(core::RgbaImage{});
    }
};

// Type and size both decide. A display JPEG of 1280 pixels comes back as itself and one of 1281 as
// a copy, while a PNG of 800x600 is copied at its own size. Animated files are kept whole for
// display but get a still thumb.
TEST_F(ImagePlayback, EachKindAndTypeGetsTheFileOrACopyOfItsSize) {
    const auto animated = std::vector<std::string>{"-frames:v", "5"};
    const struct {
        fs::path image;
        const char* kind;
        // When set, the answer must be the picture's own path, and the size and suffix after it go
        // unread, hence the zeros and nullptr.
        bool itself;
        std::uint32_t width, height;  // of the copy
        const char* suffix;
    } cases[] = {
        {picture("wide.jpg", "testsrc=size=1281x100"), "display", false, 1280, 100, "_idisp1280.jpg"},
        {picture("hd.jpg", "testsrc2=size=1280x720"), "display", true, 0, 0, nullptr},
        {picture("hd.jpg", "testsrc2=size=1280x720"), "THUMB", false, 256, 144, "_ithumb256.jpg"},
        {picture("Photo.PNG", "testsrc2=size=800x600"), "display", false, 800, 600, "_idisp1280.jpg"},
        {picture("small.bmp", "testsrc2=size=200x100"), "thumb", false, 200, 100, "_ithumb256.jpg"},
        {picture("half.png", "testsrc2=size=1000x500"), "thumb", false, 256, 128, "_ithumb256.jpg"},
        {picture("moving.gif", "testsrc2=size=400x200:rate=10", animated), "display", true, 0, 0, nullptr},
        {picture("moving.gif", "testsrc2=size=400x200:rate=10", animated), "thumb", false, 256, 128, "_ithumb256.jpg"},
        {picture("moving.webp", "testsrc2=size=400x200:rate=10", {"-c:v", "libwebp_anim", "-loop", "0", "-frames:v", "5"}),
         "display", true, 0, 0, nullptr},
        {picture("moving.webp", "testsrc2=size=400x200:rate=10", {"-c:v", "libwebp_anim", "-loop", "0", "-frames:v", "5"}),
         "thumb", false, 256, 128, "_ithumb256.jpg"},
    };
    for (const auto& c : cases) {
        auto src = resolve(c.image, c.kind);
        ASSERT_TRUE(src) << c.image << " " << c.kind << ": " << src.error();
        if (c.itself) {
            EXPECT_EQ(*src, c.image.string()) << c.image << " " << c.kind;
            continue;
        }
        EXPECT_EQ(fs::path(*src).parent_path(), playback_cache_dir(temp.path()));
        EXPECT_TRUE(src->ends_with(c.suffix)) << *src;
        const auto copy = decoded_jpeg(*src);
        // For example, 1280x720 as a thumb is scaled by 256/1280 = 0.2 to 256x144, and 1281x100
        // for display keeps its height, since 99.92 rounds to 100.
        EXPECT_EQ(std::pair(copy.width, copy.height), std::pair(c.width, c.height)) << c.image << " " << c.kind;
    }
}

// The colour has a quarter of full opacity. Blended onto black it would come out near 8, 32, 56;
// the copy must keep 32, 128, 224.
TEST_F(ImagePlayback, AlphaIsDroppedNotBlended) {
    const fs::path image = picture("glass.png", "color=c=0x2080e0@0.25:s=64x32,format=rgba");
    auto src = resolve(image, std::nullopt);
    ASSERT_TRUE(src) << src.error();
    const auto copy = decoded_jpeg(*src);
    // Pixels lie row by row with four bytes each: (16 * 64 + 32) * 4 = 4224 is the first byte of
    // the pixel in row 16, column 32, the middle of the picture.
    const std::uint8_t* px = &copy.pixels[(16 * copy.width + 32) * 4];
    // JPEG is lossy, so each colour may be off by 6. It stores no alpha, so the decoded value is
    // exactly 255.
    EXPECT_NEAR(px[0], 0x20, 6);
    EXPECT_NEAR(px[1], 0x80, 6);
    EXPECT_NEAR(px[2], 0xe0, 6);
    EXPECT_EQ(px[3], 255);
}

TEST_F(ImagePlayback, ACopyIsReusedUntilThePictureChanges) {
    const fs::path image = picture("photo.png", "testsrc2=size=640x480");
    auto first = resolve(image, "thumb");
    ASSERT_TRUE(first) << first.error();

    // Same size and time, unreadable pixels: a second request must not decode.
    const auto written = fs::last_write_time(image);
    const auto size = fs::file_size(image);
    temp.write("backgrounds/photo.png", std::string(size, 'x'));
    // The write moved the file's time. Without putting the old one back, the picture would count
    // as changed and be decoded.
    fs::last_write_time(image, written);
    auto again = resolve(image, "thumb");
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, *first);

    // A zero-byte copy counts as missing; a changed picture gets a new name.
    picture("photo.png", "testsrc2=size=320x240");
    // An hour more makes the time differ for certain, even where two quick writes would get the
    // same one.
    fs::last_write_time(image, written + std::chrono::hours(1));
    // The path is worked out after the new time is set, because the copy's name depends on the
    // picture's present state. An empty file is planted exactly where the next copy belongs.
    temp.write(fs::relative(*image_cache_path(temp.path(), image, "ithumb", 256), temp.path()).string(), "");
    auto changed = resolve(image, "thumb");
    ASSERT_TRUE(changed) << changed.error();
    EXPECT_NE(*changed, *first);
    // 320x240 shrinks to 256x192, so this width shows that a real copy replaced the empty file.
    EXPECT_EQ(decoded_jpeg(*changed).width, 256u);
    EXPECT_TRUE(fs::exists(*first));
}

// A path that leads to nothing gets the same answer as one outside the folder; "not found" is for
// a path that exists but is a folder. Both kinds must refuse with the same text.
TEST_F(ImagePlayback, RefusesWhatIsNoBackgroundPicture) {
    const fs::path outside = temp.write("elsewhere/a.png", "x");
    fs::create_directories(temp / "backgrounds" / "folder.png");
    const fs::path disguised = temp / "backgrounds" / "disguised.png";
    // A real JPEG under a .png name gets past the check of the ending, so only its content can
    // give it away.
    fs::copy_file(picture("real.jpg", "testsrc2=size=64x64"), disguised);
    const struct {
        fs::path path;
        const char* error;
    } cases[] = {
        {outside, "Invalid image path"},
        {temp / "backgrounds" / "gone.png", "Invalid image path"},
        {temp / "backgrounds" / "folder.png", "Image file not found"},
        {temp.write("backgrounds/photo.tiff", "x"), "Unsupported image type"},
        {temp.write("backgrounds/noext", "x"), "Unsupported image type"},
        {temp.write("backgrounds/icon.ico", "x"), "Unsupported image type"},
        {disguised, "The image's content does not match its file type."},
    };
    for (const auto& c : cases) {
        for (const char* kind : {"thumb", "display"}) {
            auto src = resolve(c.path, kind);
            ASSERT_FALSE(src) << c.path << " " << kind;
            EXPECT_EQ(src.error(), c.error) << c.path << " " << kind;
        }
    }
}

TEST_F(ImagePlayback, APathIsTrimmedAndAnsweredAsGiven) {
    const fs::path image = picture("hd.jpg", "testsrc2=size=320x200");
    auto src = resolve_image_source(app, temp.path(), "  " + image.string() + "\n", "display");
    ASSERT_TRUE(src) << src.error();
    EXPECT_EQ(*src, image.string());
}

// Case is ignored but the whole word must match. A longer word, an empty one and none at all fall
// back to the display kind.
TEST(ImageKind, ThumbOnlyForItsOwnName) {
    EXPECT_EQ(image_kind("THUMB").label, "ithumb");
    EXPECT_EQ(image_kind("thumb").limit, 256u);
    for (std::optional<std::string_view> other : {std::optional<std::string_view>("thumbnail"),
                                                  std::optional<std::string_view>(""), std::optional<std::string_view>()}) {
        const auto kind = image_kind(other);
        EXPECT_EQ(std::tuple(kind.label, kind.limit, kind.quality), std::tuple("idisp", 1280u, 84));
    }
}

// The longer side is brought down to the limit and the other follows in proportion: 6000x4000 at
// 256 gives 4000 * 256 / 6000 = 170.67, rounded to 171. For 1x5000 the width would be 0.05, so it
// is raised to 1.
TEST(FittedSize, NeverLargerAndAtLeastOnePixel) {
    const struct {
        std::uint32_t width, height, limit, fitted_width, fitted_height;
    } cases[] = {
        {1000, 500, 256, 256, 128}, {200, 100, 256, 200, 100}, {256, 10, 256, 256, 10},
        {1281, 100, 1280, 1280, 100}, {1, 5000, 256, 1, 256}, {5000, 1, 256, 256, 1},
        {6000, 4000, 256, 256, 171},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fitted_size(c.width, c.height, c.limit), std::pair(c.fitted_width, c.fitted_height))
            << c.width << "x" << c.height;
    }
}

}  // namespace
}  // namespace ruvo::media::playback_test
