#pragma once
// The compressed bytes of one entry, handed out in chunks from the archive's source.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "core/zip/detail/source.hpp"

namespace ruvo::core::zip::detail {

class CompressedInput {
public:
    CompressedInput(std::shared_ptr<const Source> source, std::uint64_t offset, std::uint64_t size,
                    std::string entry_name);

    // The next unread bytes; empty only when all of the entry's data was handed out.
    Result<std::span<const char>> next();
    // Gives the last `count` bytes handed out by next() back.
    void unread(std::size_t count) { position_ -= count; }
    // Exactly `count` bytes, or the text that the entry's data ends early.
    Result<std::string> take(std::size_t count);

    std::uint64_t remaining() const { return left_ + (buffer_.size() - position_); }
    const std::string& entry_name() const { return entry_name_; }

private:
    std::shared_ptr<const Source> source_;
    std::uint64_t offset_;
    std::uint64_t left_;  // not yet read from the source
    std::string entry_name_;
    std::vector<char> buffer_;
    std::size_t position_ = 0;
};

}  // namespace ruvo::core::zip::detail
