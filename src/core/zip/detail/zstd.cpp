/*
 * Decodes Zstandard data chunk by chunk for the shared decompressor base, which passes input and
 * output spans to step() and learns from it how much of each was used. The decoding state lives in
 * one zstd context that persists between steps.
 */
#include "core/zip/detail/decompressor.hpp"

#include <zstd.h>
#include <zstd_errors.h>

#include "core/zip/detail/errors.hpp"

namespace ruvo::core::zip::detail {
namespace {

class ZstdDecoder final : public ChunkDecompressor {
public:
    explicit ZstdDecoder(CompressedInput input)
        : ChunkDecompressor(std::move(input)), context_(ZSTD_createDCtx()) {}
    ~ZstdDecoder() override { ZSTD_freeDCtx(context_); }
    // The context is a raw pointer freed in the destructor, so a copy would free it twice.
    ZstdDecoder(const ZstdDecoder&) = delete;
    ZstdDecoder& operator=(const ZstdDecoder&) = delete;

    // Context creation can fail for lack of memory; step() needs a context that exists.
    bool init() const { return context_ != nullptr; }

protected:
    Result<Step> step(std::span<const char> in, std::span<char> out, bool input_ended) override {
        ZSTD_inBuffer source{in.data(), in.size(), 0};
        ZSTD_outBuffer target{out.data(), out.size(), 0};
        const std::size_t code = ZSTD_decompressStream(context_, &target, &source);
        if (ZSTD_isError(code)) {
            if (ZSTD_getErrorCode(code) == ZSTD_error_frameParameter_windowTooLarge) {
                return fail(fmt::format("Entry {} needs more memory to decompress than allowed", entry_name()));
            }
            return fail(damaged_entry(entry_name(), "holds broken Zstandard data"));
        }
        // A frame ends with 0; more frames may follow, so the stream ends with the input.
        const bool finished = code == 0 && input_ended && source.pos == source.size;
        return Step{source.pos, target.pos, finished};
    }

private:
    ZSTD_DCtx* context_;
};

}  // namespace

Result<std::unique_ptr<Decompressor>> make_zstd_decoder(CompressedInput input) {
    return start_codec<ZstdDecoder>(std::move(input), "Zstandard");
}

}  // namespace ruvo::core::zip::detail
