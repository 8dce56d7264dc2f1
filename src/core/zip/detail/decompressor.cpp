/*
 * Drives the chunk-based decoders and picks the decoder for an entry's method. read() feeds step()
 * with input until some output appears, keeping untaken bytes in pending_ between calls. An empty
 * `out` returns 0 without decoding.
 */
#include "core/zip/detail/decompressor.hpp"

#include <algorithm>

#include "core/zip/detail/errors.hpp"

namespace ruvo::core::zip::detail {

Result<std::size_t> ChunkDecompressor::read(std::span<char> out) {
    out = out.first(std::min<std::size_t>(out.size(), 1u << 30));  // the libraries count in 32 bits
    std::size_t produced = 0;
    while (!finished_ && produced == 0 && !out.empty()) {
        // pending_ points into the buffer of input_, so next() may run only when nothing is
        // pending. After the last chunk, step() is still called with empty input, to drain output
        // the decoder holds back.
        if (pending_.empty() && !input_ended_) {
            auto chunk = input_.next();
            if (!chunk) return fail(chunk.error());
            pending_ = *chunk;
            input_ended_ = input_.remaining() == 0;
        }
        auto done = step(pending_, out, input_ended_);
        if (!done) return fail(done.error());
        pending_ = pending_.subspan(done->consumed);
        produced += done->produced;
        finished_ = done->finished;
        if (!finished_ && done->produced == 0 && done->consumed == 0) {
            // A decoder that takes nothing and gives nothing will not move on with more calls.
            if (input_ended_ && pending_.empty()) {
                return fail(damaged_entry(entry_name(), "ends before its compressed data is complete"));
            }
            // One round without progress is tolerated while input is pending; a second in a row is
            // an error, or the loop would never end.
            if (!pending_.empty() && ++stalled_ > 1) return fail(damaged_entry(entry_name(), "cannot be decoded"));
        } else {
            stalled_ = 0;
        }
    }
    return produced;
}

Result<std::unique_ptr<Decompressor>> make_decompressor(const Entry& entry, CompressedInput input) {
    switch (static_cast<Method>(entry.method)) {
    case Method::stored: return make_stored_reader(std::move(input));
    case Method::deflate: return make_inflater(std::move(input));
    case Method::deflate64: return make_deflate64_decoder(std::move(input));
    case Method::bzip2: return make_bzip2_decoder(std::move(input));
    case Method::lzma: return make_lzma_decoder(std::move(input), entry);
    case Method::xz: return make_xz_decoder(std::move(input));
    case Method::zstd:
    case Method::zstd_legacy: return make_zstd_decoder(std::move(input));
    }
    // The switch has no default, so an unknown method number ends up here.
    return fail(fmt::format("Unsupported compression method {} for entry {}", entry.method, entry.name));
}

}  // namespace ruvo::core::zip::detail
