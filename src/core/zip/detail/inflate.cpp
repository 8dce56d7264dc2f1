/*
 * Adapts zlib's inflate to the chunked decompressor for raw deflate data. init() has to succeed
 * before step() runs; the z_stream then carries the decoding state from one step to the next,
 * while the buffers are set afresh each time.
 */
#include "core/zip/detail/decompressor.hpp"

#include <zlib.h>

#include "core/zip/detail/errors.hpp"

namespace ruvo::core::zip::detail {
namespace {

class Inflater final : public ChunkDecompressor {
public:
    explicit Inflater(CompressedInput input) : ChunkDecompressor(std::move(input)) {}
    ~Inflater() override { if (ready_) inflateEnd(&stream_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    bool init() {
        ready_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK;  // raw deflate, no zlib header
        return ready_;
    }

protected:
    Result<Step> step(std::span<const char> in, std::span<char> out, bool) override {
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        stream_.avail_in = static_cast<uInt>(in.size());
        stream_.next_out = reinterpret_cast<Bytef*>(out.data());
        stream_.avail_out = static_cast<uInt>(out.size());
        const int code = inflate(&stream_, Z_NO_FLUSH);
        // Z_BUF_ERROR only means that no progress was possible with these buffers, and inflate can
        // go on once it gets more input or room.
        if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR) {
            return fail(damaged_entry(entry_name(), "holds broken deflate data"));
        }
        // zlib counts down what is left, so 100 bytes in with avail_in at 30 reports 70 consumed.
        return Step{in.size() - stream_.avail_in, out.size() - stream_.avail_out, code == Z_STREAM_END};
    }

private:
    z_stream stream_{};
    bool ready_ = false;
};

}  // namespace

Result<std::unique_ptr<Decompressor>> make_inflater(CompressedInput input) {
    return start_codec<Inflater>(std::move(input), "deflate");
}

}  // namespace ruvo::core::zip::detail
