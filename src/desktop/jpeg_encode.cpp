// libjpeg reports errors through error_exit, which must not return: it longjmps back. The
// function holding the setjmp keeps no object with a destructor alive across it; the row buffer
// and the output belong to the caller.

#include "desktop/jpeg_encode.hpp"

#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <vector>

namespace ruvo::desktop {

namespace jpeg_encode_detail {

// The manager must stay the first member: libjpeg hands back only a pointer to it, and
// on_encoder_error casts that pointer to the whole struct to reach the jump buffer.
struct EncoderErrorJump {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void on_encoder_error(j_common_ptr info) { std::longjmp(reinterpret_cast<EncoderErrorJump*>(info->err)->jump, 1); }
// Replaces libjpeg's default, which prints its messages to stderr.
void on_encoder_message(j_common_ptr) {}

struct EncodeBuffers {
    std::vector<JSAMPLE> row;
    unsigned char* output = nullptr;  // malloc'ed by libjpeg
    unsigned long output_size = 0;
};

bool compress(const core::RgbaImage& image, int quality, EncodeBuffers* buffers) {
    jpeg_compress_struct info{};
    EncoderErrorJump error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = on_encoder_error;
    error.manager.output_message = on_encoder_message;
    // Must be set before the first libjpeg call that can fail. Because info starts zeroed,
    // destroying it also works when jpeg_create_compress itself is what failed.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffers->output, &buffers->output_size);
    info.image_width = image.width;
    info.image_height = image.height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first; the quality comes
    // after, since the defaults would overwrite it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (info.next_scanline < info.image_height) {
        const std::uint8_t* in = image.pixels.data() + std::size_t{info.next_scanline} * image.width * 4;
        for (std::uint32_t x = 0; x < image.width; ++x) {
            // Packs four bytes per pixel into three, leaving out alpha: pixel 2 moves from bytes
            // 8..10 to bytes 6..8.
            for (int c = 0; c < 3; ++c) buffers->row[x * 3 + c] = in[x * 4 + c];
        }
        JSAMPROW row = buffers->row.data();
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace jpeg_encode_detail

Result<std::string> encode_jpeg(const core::RgbaImage& image, int quality) {
    if (image.width == 0 || image.height == 0 ||
        image.pixels.size() != std::size_t{image.width} * image.height * 4) {
        return fail("The image has no pixels.");
    }
    // libjpeg would refuse such a size through error_exit; checking here gives a clearer message.
    if (image.width > JPEG_MAX_DIMENSION || image.height > JPEG_MAX_DIMENSION) return fail("The image is too large for JPEG.");
    jpeg_encode_detail::EncodeBuffers buffers;
    // One packed RGB row, allocated out here so that no vector is created or resized between the
    // setjmp and a longjmp.
    buffers.row.resize(std::size_t{image.width} * 3);
    const bool done = jpeg_encode_detail::compress(image, std::clamp(quality, 1, 100), &buffers);
    std::string bytes;
    // libjpeg stores the final buffer and its size when it finishes, so they are read only after
    // success.
    if (done) bytes.assign(reinterpret_cast<const char*>(buffers.output), buffers.output_size);
    std::free(buffers.output);
    if (!done) return fail("The JPEG encoder failed.");
    return bytes;
}

}  // namespace ruvo::desktop
