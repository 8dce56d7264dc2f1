// Background pictures and icons of any origin: the format is told from the first bytes, then
// the picture is decoded by that format and by every other (which must refuse it or give a
// whole picture). A picture that decodes has its stated size, within the pixel bound.

#include <array>
#include <string>

#include "desktop/image_file.hpp"
#include "desktop/image_sniff.hpp"
#include "fuzz_support.hpp"

namespace desktop = ruvo::desktop;
using ruvo::fuzz::require;

namespace {

constexpr std::array formats{desktop::ImageFormat::png, desktop::ImageFormat::jpeg, desktop::ImageFormat::gif,
                             desktop::ImageFormat::bmp, desktop::ImageFormat::webp, desktop::ImageFormat::ico};

void check_picture(const ruvo::core::RgbaImage& picture) {
    require(picture.width > 0 && picture.height > 0, "a picture has pixels");
    const std::uint64_t pixels = std::uint64_t{picture.width} * picture.height;
    require(pixels <= desktop::max_decoded_pixels, "the pixel bound");
    require(picture.pixels.size() == pixels * 4, "four bytes a pixel");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = ruvo::fuzz::as_text(data, size);
    (void)desktop::sniff_image_format(bytes);
    for (const auto format : formats) {
        // Decoding by a format the bytes are not is what a renamed file asks of the decoders.
        const auto picture = desktop::decode_image(bytes, format);
        if (picture) check_picture(*picture);
    }
    return 0;
}
