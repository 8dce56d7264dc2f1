// PNG through libpng's classic interface: the simplified one treats 16-bit files without a
// gAMA chunk as linear light and would brighten them on the way to 8 bits.
//
// libpng reports errors by longjmp. The functions holding a setjmp keep no object with a
// destructor alive across it, and every buffer is owned by the caller.

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "desktop/decode/decoders.hpp"

namespace ruvo::desktop::detail {

namespace {

struct PngMemoryInput {
    const unsigned char* data;
    std::size_t size;
    std::size_t offset;
};

void read_memory(png_structp png, png_bytep out, png_size_t length) {
    auto* input = static_cast<PngMemoryInput*>(png_get_io_ptr(png));
    if (length > input->size - input->offset) png_error(png, "truncated");
    std::memcpy(out, input->data + input->offset, length);
    input->offset += length;
}

// Quiet handlers: a broken picture is an ordinary answer, not something for the log.
void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReader() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

// Reads the header and asks for 8-bit RGBA whatever the file holds.
bool read_header(png_structp png, png_infop info, png_uint_32* width, png_uint_32* height) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    png_set_expand(png);  // palette and small grey to 8 bits, tRNS to alpha
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    return png_get_rowbytes(png, info) == static_cast<png_size_t>(*width) * 4;
}

bool read_rows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    return true;
}

}  // namespace

Result<core::RgbaImage> decode_png(std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() < 8 || png_sig_cmp(data, 0, 8) != 0) return fail("Not a PNG image.");

    PngReader reader;
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
    if (reader.png == nullptr) return fail("Out of memory.");
    reader.info = png_create_info_struct(reader.png);
    if (reader.info == nullptr) return fail("Out of memory.");
    PngMemoryInput input{data, bytes.size(), 0};
    png_set_read_fn(reader.png, &input, read_memory);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    if (!read_header(reader.png, reader.info, &width, &height)) return fail("The PNG image is damaged.");
    auto image = blank_image(width, height);
    if (!image) return image;

    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = image->pixels.data() + std::size_t{y} * width * 4;
    if (!read_rows(reader.png, rows.data())) return fail("The PNG image is damaged.");
    return image;
}

}  // namespace ruvo::desktop::detail
