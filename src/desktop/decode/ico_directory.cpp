/*
 * Walks the directory of an icon file and returns a view of the chosen picture's bytes, with a
 * flag saying whether they are a PNG. The header is checked first, then the entries in order; one
 * entry that points outside the file fails the whole icon, even when a good one was found before
 * it. The view borrows from the input, so those bytes must outlive the result.
 */
#include "desktop/decode/ico_directory.hpp"

#include "desktop/decode/byte_reader.hpp"

namespace ruvo::desktop::detail {

namespace ico_directory_detail {

constexpr std::size_t icondir_bytes = 6;
constexpr std::size_t entry_bytes = 16;

std::uint64_t entry_side(std::uint32_t byte) { return byte == 0 ? 256 : byte; }

}  // namespace ico_directory_detail

bool starts_like_png(std::string_view bytes) { return bytes.starts_with("\x89PNG\r\n\x1a\n"); }

Result<IcoEntry> largest_ico_entry(std::string_view bytes) {
    namespace d = ico_directory_detail;
    const auto reserved = read_le(bytes, 0, 2), type = read_le(bytes, 2, 2), count = read_le(bytes, 4, 2);
    if (!reserved || !type || !count || *reserved != 0 || (*type != 1 && *type != 2)) return fail("Not an ICO image.");
    if (*count == 0) return fail("The ICO image holds no picture.");

    std::uint64_t best_pixels = 0;
    std::uint32_t best_bits = 0;
    std::string_view best;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const std::size_t at = d::icondir_bytes + i * d::entry_bytes;
        const auto width = read_le(bytes, at, 1), height = read_le(bytes, at + 1, 1), bits = read_le(bytes, at + 6, 2),
                   size = read_le(bytes, at + 8, 4), offset = read_le(bytes, at + 12, 4);
        if (!width || !height || !bits || !size || !offset) return fail("The ICO image is truncated.");
        // Testing the offset first keeps the subtraction from wrapping. Refusing empty pictures
        // also lets best.empty() below mean that no entry has been chosen yet.
        if (*offset > bytes.size() || *size > bytes.size() - *offset || *size == 0) {
            return fail("The ICO image is truncated.");
        }
        const std::uint64_t pixels = d::entry_side(*width) * d::entry_side(*height);
        if (best.empty() || pixels > best_pixels || (pixels == best_pixels && *bits > best_bits)) {
            best_pixels = pixels;
            best_bits = *bits;
            best = bytes.substr(*offset, *size);
        }
    }
    return IcoEntry{best, starts_like_png(best)};
}

}  // namespace ruvo::desktop::detail
