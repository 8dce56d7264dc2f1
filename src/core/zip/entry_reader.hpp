#pragma once
// Streams the content of one entry, decompressing as it goes. The CRC-32 and the size are checked
// once all the content was read: a mismatch is an error of the read that finds it. No read ever
// yields more bytes than the entry's recorded size, so that size bounds what a caller receives.

#include <cstdint>
#include <memory>
#include <span>

#include "core/result.hpp"
#include "core/zip/entry.hpp"

namespace ruvo::core::zip {

namespace detail {
class Decompressor;
}

class EntryReader {
public:
    EntryReader(Entry entry, std::unique_ptr<detail::Decompressor> decoder);
    ~EntryReader();
    EntryReader(EntryReader&&) noexcept;
    EntryReader& operator=(EntryReader&&) noexcept;

    // Fills `buffer` as far as the content allows; 0 at the end, after every check passed.
    Result<std::size_t> read(std::span<char> buffer);
    // The rest of the content.
    Result<std::string> read_all();

    const Entry& entry() const { return entry_; }
    std::uint64_t produced() const { return produced_; }

private:
    Result<void> check_complete();

    Entry entry_;
    std::unique_ptr<detail::Decompressor> decoder_;
    std::uint64_t produced_ = 0;
    std::uint32_t crc_ = 0;
    bool verified_ = false;
    bool ended_ = false;
};

}  // namespace ruvo::core::zip
