/*
 * Reads an entry's compressed bytes through one reusable buffer. next() hands out everything
 * unread in the buffer and refills it only once position_ has reached its end, so bytes returned
 * through unread() come out again first. take() is built on both.
 */
#include "core/zip/detail/compressed_input.hpp"

#include <algorithm>

#include "core/zip/detail/errors.hpp"

namespace ruvo::core::zip::detail {
namespace {

constexpr std::size_t chunk_size = 256 * 1024;

}  // namespace

CompressedInput::CompressedInput(std::shared_ptr<const Source> source, std::uint64_t offset,
                                 std::uint64_t size, std::string entry_name)
    : source_(std::move(source)), offset_(offset), left_(size), entry_name_(std::move(entry_name)) {}

// The span points into buffer_ and holds only until a later call refills it.
Result<std::span<const char>> CompressedInput::next() {
    if (position_ == buffer_.size()) {
        if (left_ == 0) return std::span<const char>{};
        buffer_.resize(std::min<std::uint64_t>(left_, chunk_size));
        auto got = source_->read_at(offset_, buffer_);
        if (!got) return fail(got.error());
        if (*got != buffer_.size()) return fail(damaged_entry(entry_name_, "is cut short by the end of the archive"));
        offset_ += buffer_.size();
        left_ -= buffer_.size();
        position_ = 0;
    }
    std::span<const char> chunk(buffer_.data() + position_, buffer_.size() - position_);
    position_ = buffer_.size();
    return chunk;
}

Result<std::string> CompressedInput::take(std::size_t count) {
    std::string out;
    while (out.size() < count) {
        auto chunk = next();
        if (!chunk) return fail(chunk.error());
        if (chunk->empty()) return fail(damaged_entry(entry_name_, "ends before its compressed data is complete"));
        const std::size_t used = std::min(chunk->size(), count - out.size());
        out.append(chunk->data(), used);
        // The surplus goes back for the next reader: take(5) from a full chunk of 262,144 bytes
        // returns 262,139.
        unread(chunk->size() - used);
    }
    return out;
}

}  // namespace ruvo::core::zip::detail
