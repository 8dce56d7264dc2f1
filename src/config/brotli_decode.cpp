/*
 * Feeds a Brotli stream to the library's streaming decoder in pieces and gathers the output
 * through a fixed buffer. Each round refills the input if it is used up, decodes once, appends
 * what was produced and then acts on the result code. The decoder state lives in a unique_ptr, so
 * every return path destroys it.
 */
#include "config/brotli_decode.hpp"

#include <algorithm>
#include <array>
#include <memory>

#include <brotli/decode.h>

namespace ruvo::config {
namespace {

constexpr std::size_t piece = 4096;

struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::optional<std::string> brotli_decode(std::string_view stream) {
    std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) return std::nullopt;
    std::string out;
    out.reserve(stream.size());
    std::array<std::uint8_t, piece> buffer{};
    std::size_t offset = 0;
    std::size_t available_in = 0;
    const std::uint8_t* next_in = nullptr;
    while (true) {
        // Unread input stays in next_in and available_in between calls, so a refill must wait
        // until it is gone. A stream of 5000 bytes goes in as 4096 and then 904.
        if (available_in == 0 && offset < stream.size()) {
            available_in = std::min(piece, stream.size() - offset);
            next_in = reinterpret_cast<const std::uint8_t*>(stream.data()) + offset;
            offset += available_in;
        }
        std::size_t available_out = buffer.size();
        std::uint8_t* next_out = buffer.data();
        const auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out,
                                                          &next_out, nullptr);
        // Appended before the result is looked at, because the last bytes can arrive together with
        // SUCCESS.
        out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
        switch (result) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                // available_in counts the unread rest of the current piece, offset the bytes
                // handed over so far; both are needed to see leftovers.
                if (available_in != 0 || offset != stream.size()) return std::nullopt;
                return out;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT: break;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
                if (offset == stream.size()) return std::nullopt;  // the stream ends early
                break;
            default: return std::nullopt;
        }
    }
}

}  // namespace ruvo::config
