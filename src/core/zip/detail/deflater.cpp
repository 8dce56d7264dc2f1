/*
 * Compresses to raw deflate by running zlib over the input and appending each filled piece of a
 * stack buffer to `out`. compress() may be called repeatedly, and finish() comes last to flush and
 * close the stream.
 */
#include "core/zip/detail/deflater.hpp"

#include <zlib.h>

namespace ruvo::core::zip::detail {

struct Deflater::Stream {
    z_stream z{};
};

Deflater::Deflater(int level) : stream_(std::make_unique<Stream>()) {
    // Negative window bits make zlib leave out its header and trailer.
    ready_ = deflateInit2(&stream_->z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

Deflater::~Deflater() {
    if (ready_) deflateEnd(&stream_->z);
}

Result<void> Deflater::run(std::string_view data, int flush, std::string& out) {
    auto& z = stream_->z;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    char chunk[64 * 1024];
    int code = Z_OK;
    do {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        code = deflate(&z, flush);
        if (code == Z_STREAM_ERROR) return fail("The deflate encoder failed");
        out.append(chunk, sizeof chunk - z.avail_out);
        // Not a failure: when output exactly filled the last buffer, the extra call finds nothing
        // left to do.
        if (code == Z_BUF_ERROR && z.avail_out != 0) break;
    } while (z.avail_out == 0 || (flush == Z_FINISH && code != Z_STREAM_END));
    return {};
}

Result<void> Deflater::compress(std::string_view data, std::string& out) {
    // zlib counts input in 32 bits.
    constexpr std::size_t piece = 1u << 30;
    // 2.5 GiB go in as runs of 1, 1 and 0.5 GiB; empty data makes no run.
    for (std::size_t at = 0; at < data.size(); at += piece) {
        if (auto done = run(data.substr(at, piece), Z_NO_FLUSH, out); !done) return done;
    }
    return {};
}

Result<void> Deflater::finish(std::string& out) { return run({}, Z_FINISH, out); }

}  // namespace ruvo::core::zip::detail
