// JPEG through libjpeg-turbo, which converts grey and YCbCr pictures to RGBA itself. CMYK
// pictures are refused: libjpeg has no conversion for them. A file cut short decodes to what it
// holds, grey below, as browsers show it: libjpeg only warns about that.
//
// libjpeg reports errors through error_exit, which must not return: it longjmps back. The
// function holding the setjmp keeps no object with a destructor alive across it.

#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

#include <csetjmp>

#include "desktop/decode/decoders.hpp"

namespace ruvo::desktop::detail {

namespace {

struct ErrorJump {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void on_error(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1); }
void on_message(j_common_ptr) {}

enum class Outcome { decoded, damaged, too_large };

Outcome decode_into(std::string_view bytes, core::RgbaImage* image) {
    jpeg_decompress_struct info{};
    ErrorJump error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = on_error;
    error.manager.output_message = on_message;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return Outcome::damaged;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_calc_output_dimensions(&info);
    {
        // Gone before the next libjpeg call that could jump.
        auto blank = blank_image(info.output_width, info.output_height);
        if (!blank) {
            jpeg_destroy_decompress(&info);
            return Outcome::too_large;
        }
        *image = std::move(*blank);
    }

    jpeg_start_decompress(&info);
    const std::size_t stride = std::size_t{info.output_width} * 4;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image->pixels.data() + info.output_scanline * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return Outcome::decoded;
}

}  // namespace

Result<core::RgbaImage> decode_jpeg(std::string_view bytes) {
    core::RgbaImage image;
    switch (decode_into(bytes, &image)) {
        case Outcome::decoded: return image;
        case Outcome::too_large: return fail("The image is too large.");
        case Outcome::damaged: break;
    }
    return fail("The JPEG image is damaged.");
}

}  // namespace ruvo::desktop::detail
