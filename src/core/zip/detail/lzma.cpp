#include "core/zip/detail/decompressor.hpp"

#include <algorithm>

#include <lzma.h>

#include "core/zip/detail/bytes.hpp"
#include "core/zip/detail/errors.hpp"

namespace ruvo::core::zip::detail {
namespace {

// An XZ stream asking for more memory than this is refused rather than allowed to exhaust memory.
constexpr std::uint64_t xz_memory_limit = 1ull << 30;

class LzmaDecoder final : public ChunkDecompressor {
public:
    LzmaDecoder(CompressedInput input, const char* format) : ChunkDecompressor(std::move(input)), format_(format) {}
    ~LzmaDecoder() override { lzma_end(&stream_); }
    LzmaDecoder(const LzmaDecoder&) = delete;
    LzmaDecoder& operator=(const LzmaDecoder&) = delete;

    lzma_stream& stream() { return stream_; }

protected:
    Result<Step> step(std::span<const char> in, std::span<char> out, bool input_ended) override {
        stream_.next_in = reinterpret_cast<const std::uint8_t*>(in.data());
        stream_.avail_in = in.size();
        stream_.next_out = reinterpret_cast<std::uint8_t*>(out.data());
        stream_.avail_out = out.size();
        const lzma_ret code = lzma_code(&stream_, input_ended ? LZMA_FINISH : LZMA_RUN);
        if (code == LZMA_MEMLIMIT_ERROR || code == LZMA_MEM_ERROR) {
            return fail(fmt::format("Entry {} needs more memory to decompress than allowed", entry_name()));
        }
        if (code != LZMA_OK && code != LZMA_STREAM_END && code != LZMA_BUF_ERROR) {
            return fail(damaged_entry(entry_name(), fmt::format("holds broken {} data", format_)));
        }
        return Step{in.size() - stream_.avail_in, out.size() - stream_.avail_out, code == LZMA_STREAM_END};
    }

private:
    lzma_stream stream_ = LZMA_STREAM_INIT;
    const char* format_;
};

// The zip form of LZMA: version (2 bytes), properties size (2 bytes), properties, raw LZMA1 data.
Result<lzma_options_lzma> read_lzma_header(CompressedInput& input) {
    auto head = input.take(4);
    if (!head) return fail(head.error());
    const std::uint16_t properties_size = load_u16(*head, 2);
    if (properties_size != 5) return fail(damaged_entry(input.entry_name(), "has an unknown LZMA header"));
    auto properties = input.take(properties_size);
    if (!properties) return fail(properties.error());
    lzma_options_lzma options{};
    if (lzma_lzma_preset(&options, LZMA_PRESET_DEFAULT)) return fail("Could not start the LZMA decoder");
    // The first property byte packs (pb * 5 + lp) * 9 + lc.
    unsigned packed = static_cast<unsigned char>((*properties)[0]);
    if (packed >= 9 * 5 * 5) return fail(damaged_entry(input.entry_name(), "has an unknown LZMA header"));
    options.lc = packed % 9;
    packed /= 9;
    options.lp = packed % 5;
    options.pb = packed / 5;
    options.dict_size = load_u32(*properties, 1);
    return options;
}

}  // namespace

Result<std::unique_ptr<Decompressor>> make_lzma_decoder(CompressedInput input, const Entry& entry) {
    auto options = read_lzma_header(input);
    if (!options) return fail(options.error());
    // The content is no larger than the entry's size, so no bigger dictionary is ever needed.
    options->dict_size = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(
        entry.size, LZMA_DICT_SIZE_MIN, std::max<std::uint64_t>(options->dict_size, LZMA_DICT_SIZE_MIN)));
    // The known size ends the stream; an end marker is accepted too, whether or not flag bit 1 announces it.
    options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    options->ext_size_low = static_cast<std::uint32_t>(entry.size);
    options->ext_size_high = static_cast<std::uint32_t>(entry.size >> 32);
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &*options}, {LZMA_VLI_UNKNOWN, nullptr}};
    auto decoder = std::make_unique<LzmaDecoder>(std::move(input), "LZMA");
    if (lzma_raw_decoder(&decoder->stream(), filters) != LZMA_OK) {
        return fail(damaged_entry(entry.name, "has LZMA settings the decoder refuses"));
    }
    return decoder;
}

Result<std::unique_ptr<Decompressor>> make_xz_decoder(CompressedInput input) {
    auto decoder = std::make_unique<LzmaDecoder>(std::move(input), "XZ");
    if (lzma_stream_decoder(&decoder->stream(), xz_memory_limit, 0) != LZMA_OK) {
        return fail("Could not start the XZ decoder");
    }
    return decoder;
}

}  // namespace ruvo::core::zip::detail
