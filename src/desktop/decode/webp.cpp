// WebP through libwebp; an animation gives its first frame, composed by the demuxer's animation
// decoder.

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>

#include "desktop/decode/decoders.hpp"

namespace ruvo::desktop::detail {

namespace {

Result<core::RgbaImage> decode_still(std::string_view bytes, const WebPBitstreamFeatures& features) {
    // The size comes from the header alone, so an oversized picture is refused here before any of
    // its pixels are decoded.
    auto image = blank_image(static_cast<std::uint64_t>(features.width), static_cast<std::uint64_t>(features.height));
    if (!image) return image;
    const int stride = features.width * 4;
    if (WebPDecodeRGBAInto(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                           image->pixels.data(), image->pixels.size(), stride) == nullptr) {
        return fail("The WebP image is damaged.");
    }
    return image;
}

Result<core::RgbaImage> decode_first_frame(std::string_view bytes) {
    WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
    WebPAnimDecoderOptions options;
    // Fails when the library's interface version does not match the header this was built with.
    if (!WebPAnimDecoderOptionsInit(&options)) return fail("The WebP decoder could not start.");
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (decoder == nullptr) return fail("The WebP image is damaged.");
    // Set up right after the null check, so that each return below frees the decoder.
    struct Deleter {
        WebPAnimDecoder* decoder;
        ~Deleter() { WebPAnimDecoderDelete(decoder); }
    } deleter{decoder};

    WebPAnimInfo info{};
    if (!WebPAnimDecoderGetInfo(decoder, &info)) return fail("The WebP image is damaged.");
    auto image = blank_image(info.canvas_width, info.canvas_height);
    if (!image) return image;
    std::uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder, &canvas, &timestamp)) return fail("The WebP image is damaged.");
    // The canvas belongs to the decoder and goes away with it, so the pixels are copied out before
    // the return. Both sides hold canvas width * height * 4 bytes, as MODE_RGBA takes four bytes
    // per pixel.
    std::memcpy(image->pixels.data(), canvas, image->pixels.size());
    return image;
}

}  // namespace

Result<core::RgbaImage> decode_webp(std::string_view bytes) {
    WebPBitstreamFeatures features{};
    // This reads only the start of the data, so a picture that passes can still be reported as
    // damaged by either path below.
    if (WebPGetFeatures(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &features) !=
        VP8_STATUS_OK) {
        return fail("Not a WebP image.");
    }
    if (features.has_animation) return decode_first_frame(bytes);
    return decode_still(bytes, features);
}

}  // namespace ruvo::desktop::detail
