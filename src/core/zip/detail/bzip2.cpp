/*
 * Decodes bzip2 entries by plugging libbzip2 into the chunked read loop of the base class.
 * make_bzip2_decoder goes through start_codec, which constructs the decoder and calls init()
 * before handing it out; each step() then runs the library once on the state kept in stream_.
 */
#include "core/zip/detail/decompressor.hpp"

#include <bzlib.h>

#include "core/zip/detail/errors.hpp"

namespace ruvo::core::zip::detail {
namespace {

class Bzip2Decoder final : public ChunkDecompressor {
public:
    explicit Bzip2Decoder(CompressedInput input) : ChunkDecompressor(std::move(input)) {}
    ~Bzip2Decoder() override { if (ready_) BZ2_bzDecompressEnd(&stream_); }
    // libbzip2 ties its internal state to the address of the bz_stream, so the object must stay
    // where init() ran.
    Bzip2Decoder(const Bzip2Decoder&) = delete;
    Bzip2Decoder& operator=(const Bzip2Decoder&) = delete;

    bool init() {
        ready_ = BZ2_bzDecompressInit(&stream_, 0, 0) == BZ_OK;
        return ready_;
    }

protected:
    Result<Step> step(std::span<const char> in, std::span<char> out, bool) override {
        stream_.next_in = const_cast<char*>(in.data());
        stream_.avail_in = static_cast<unsigned>(in.size());
        stream_.next_out = out.data();
        stream_.avail_out = static_cast<unsigned>(out.size());
        const int code = BZ2_bzDecompress(&stream_);
        if (code != BZ_OK && code != BZ_STREAM_END) {
            return fail(damaged_entry(entry_name(), "holds broken bzip2 data"));
        }
        // The library counts both avail fields down, so the differences are the bytes taken and
        // given.
        return Step{in.size() - stream_.avail_in, out.size() - stream_.avail_out, code == BZ_STREAM_END};
    }

private:
    bz_stream stream_{};
    bool ready_ = false;
};

}  // namespace

Result<std::unique_ptr<Decompressor>> make_bzip2_decoder(CompressedInput input) {
    return start_codec<Bzip2Decoder>(std::move(input), "bzip2");
}

}  // namespace ruvo::core::zip::detail
