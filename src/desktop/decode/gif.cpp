// GIF through giflib, first frame only: it is read record by record, so the frames after it
// are never decoded. The frame is placed on a transparent canvas of the logical screen's size.

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "desktop/decode/decoders.hpp"
#include "desktop/image_file.hpp"

namespace ruvo::desktop::detail {

namespace {

// The read position that giflib hands back through UserData. It must outlive the GIF handle, and
// offset never passes size, so the bytes left can be had by plain subtraction.
struct GifMemoryInput {
    const GifByteType* data;
    std::size_t size;
    std::size_t offset;
};

int read_memory(GifFileType* gif, GifByteType* out, int length) {
    auto* input = static_cast<GifMemoryInput*>(gif->UserData);
    const std::size_t count = std::min(static_cast<std::size_t>(std::max(length, 0)), input->size - input->offset);
    std::memcpy(out, input->data + input->offset, count);
    input->offset += count;
    // At the end of the data the count falls short of the request, possibly to 0, which giflib
    // takes as a failed read.
    return static_cast<int>(count);
}

// Closes the handle on every way out of decode_gif. Closing also frees the colour tables, so
// nothing returned may point into them.
struct GifCloser {
    GifFileType* gif;
    ~GifCloser() {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

std::unexpected<std::string> damaged() { return fail("The GIF image is damaged."); }

// Takes the transparent colour index from a graphic control extension; skips any other.
bool read_extension(GifFileType* gif, int* transparent) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    // The first byte of a block is its length and the data follow it. A graphic control needs 4
    // bytes, hence the test before it is parsed.
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
        GraphicsControlBlock control{};
        if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) *transparent = control.TransparentColor;
    }
    // The remaining sub-blocks must be read through, until giflib gives a null block, or the next
    // record type would be read from the middle of this extension.
    while (block != nullptr) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    }
    return true;
}

// The order in which the rows of a frame arrive.
std::vector<int> row_order(int height, bool interlaced) {
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y) rows.push_back(y);
        return rows;
    }
    // Start row and step of the four interlace passes. For 10 rows the order is 0, 8, then 4, then
    // 2, 6, then 1, 3, 5, 7, 9. A pass that starts beyond the height adds nothing.
    static constexpr std::array<std::pair<int, int>, 4> passes{{{0, 8}, {4, 8}, {2, 4}, {1, 2}}};
    for (const auto& [start, step] : passes) {
        for (int y = start; y < height; y += step) rows.push_back(y);
    }
    return rows;
}

Result<core::RgbaImage> read_first_frame(GifFileType* gif, int transparent) {
    if (DGifGetImageDesc(gif) == GIF_ERROR) return damaged();
    const GifImageDesc& frame = gif->Image;
    // The frame's own colour table takes precedence over the one shared by the file.
    const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    if (colours == nullptr) return fail("The GIF image has no colour table.");
    if (frame.Width <= 0 || frame.Height <= 0) return damaged();
    // The frame needs its own limit, since it may be larger than the canvas that blank_image
    // checks, and all its rows are decoded.
    if (static_cast<std::uint64_t>(frame.Width) * static_cast<std::uint64_t>(frame.Height) > max_decoded_pixels) {
        return fail("The image is too large.");
    }

    // Without a logical screen size the canvas reaches just to the frame's far edges: left 10 and
    // width 20 make it 30 wide.
    const int width = gif->SWidth > 0 ? gif->SWidth : frame.Left + frame.Width;
    const int height = gif->SHeight > 0 ? gif->SHeight : frame.Top + frame.Height;
    auto image = blank_image(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
    if (!image) return image;

    std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
    for (const int row : row_order(frame.Height, frame.Interlace)) {
        // Rows off the canvas are decoded too, because the compressed data can only be read in
        // sequence.
        if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) return damaged();
        const int y = frame.Top + row;
        if (y < 0 || y >= height) continue;
        for (int column = 0; column < frame.Width; ++column) {
            const int x = frame.Left + column;
            const int index = line[static_cast<std::size_t>(column)];
            // Skipped pixels keep the canvas's transparency; this includes indexes past the end of
            // the colour table.
            if (x < 0 || x >= width || index == transparent || index >= colours->ColorCount) continue;
            const GifColorType& colour = colours->Colors[index];
            std::uint8_t* pixel = image->pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            pixel[0] = colour.Red;
            pixel[1] = colour.Green;
            pixel[2] = colour.Blue;
            pixel[3] = 255;
        }
    }
    return image;
}

}  // namespace

Result<core::RgbaImage> decode_gif(std::string_view bytes) {
    GifMemoryInput input{reinterpret_cast<const GifByteType*>(bytes.data()), bytes.size(), 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&input, read_memory, &error);
    if (gif == nullptr) return fail("Not a GIF image.");
    GifCloser closer{gif};

    // This start value matches no colour index. A later graphic control before the frame replaces
    // an earlier one's choice.
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return damaged();
        switch (type) {
            case IMAGE_DESC_RECORD_TYPE: return read_first_frame(gif, transparent);
            case EXTENSION_RECORD_TYPE:
                if (!read_extension(gif, &transparent)) return damaged();
                break;
            case TERMINATE_RECORD_TYPE: return fail("The GIF image holds no picture.");
            default: return damaged();
        }
    }
}

}  // namespace ruvo::desktop::detail
