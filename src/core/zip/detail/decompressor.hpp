#pragma once
// Turns one entry's compressed bytes back into its content, a piece at a time.

#include <memory>
#include <span>
#include <string_view>

#include <fmt/format.h>

#include "core/result.hpp"
#include "core/zip/detail/compressed_input.hpp"
#include "core/zip/entry.hpp"

namespace ruvo::core::zip::detail {

class Decompressor {
public:
    virtual ~Decompressor() = default;
    // Some bytes of content into `out`; 0 only at the end of the compressed stream.
    virtual Result<std::size_t> read(std::span<char> out) = 0;
};

// One round of a library decoder: what it took, what it gave, whether its stream ended.
struct Step {
    std::size_t consumed = 0;
    std::size_t produced = 0;
    bool finished = false;
};

// The read loop shared by decoders that work on whole input chunks.
class ChunkDecompressor : public Decompressor {
public:
    explicit ChunkDecompressor(CompressedInput input) : input_(std::move(input)) {}
    Result<std::size_t> read(std::span<char> out) final;

protected:
    // `input_ended` tells that `in` holds the last of the entry's compressed bytes.
    virtual Result<Step> step(std::span<const char> in, std::span<char> out, bool input_ended) = 0;
    const std::string& entry_name() const { return input_.entry_name(); }
    CompressedInput& input() { return input_; }

private:
    CompressedInput input_;
    std::span<const char> pending_;
    bool input_ended_ = false;
    bool finished_ = false;
    int stalled_ = 0;
};

// A library decoder whose init() tells whether the library could set it up.
template <class Codec>
Result<std::unique_ptr<Decompressor>> start_codec(CompressedInput input, std::string_view format) {
    auto codec = std::make_unique<Codec>(std::move(input));
    if (!codec->init()) return fail(fmt::format("Could not start the {} decoder", format));
    return codec;
}

// The decoder for the entry's method, or "Unsupported compression method …".
Result<std::unique_ptr<Decompressor>> make_decompressor(const Entry& entry, CompressedInput input);

// One per method; each takes the entry's compressed bytes.
std::unique_ptr<Decompressor> make_stored_reader(CompressedInput input);
Result<std::unique_ptr<Decompressor>> make_inflater(CompressedInput input);
std::unique_ptr<Decompressor> make_deflate64_decoder(CompressedInput input);
Result<std::unique_ptr<Decompressor>> make_bzip2_decoder(CompressedInput input);
Result<std::unique_ptr<Decompressor>> make_lzma_decoder(CompressedInput input, const Entry& entry);
Result<std::unique_ptr<Decompressor>> make_xz_decoder(CompressedInput input);
Result<std::unique_ptr<Decompressor>> make_zstd_decoder(CompressedInput input);

}  // namespace ruvo::core::zip::detail
