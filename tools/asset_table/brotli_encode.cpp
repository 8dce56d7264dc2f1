/*
 * Compresses a byte string in one call into a buffer of worst-case size, then trims it.
 */
#include "brotli_encode.hpp"

#include <brotli/encode.h>

namespace ruvo::asset_table {

Result<std::string> brotli_encode(std::string_view bytes) {
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
    if (out.empty()) out.resize(16);  // the bound is 0 only for sizes that overflow it
    // Holds the room in `out` on entry; the encoder replaces it with the length written, which the
    // final resize uses.
    std::size_t size = out.size();
    const bool done = BrotliEncoderCompress(BROTLI_MAX_QUALITY, 22, BROTLI_MODE_GENERIC, bytes.size(),
                                            reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                                            reinterpret_cast<std::uint8_t*>(out.data()));
    if (!done) return fail("Brotli encoding failed");
    out.resize(size);
    return out;
}

}  // namespace ruvo::asset_table
