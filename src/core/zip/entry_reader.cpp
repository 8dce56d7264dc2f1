/*
 * Passes decompressed bytes to the caller while keeping a running CRC-32 and byte count, and
 * compares both with the entry's recorded values. Both read() and read_all() advance the same
 * position, so read_all() returns only what earlier reads left.
 */
#include "core/zip/entry_reader.hpp"

#include <zlib.h>

#include "core/zip/detail/decompressor.hpp"
#include "core/zip/detail/errors.hpp"

namespace ruvo::core::zip {

using detail::damaged_entry;

EntryReader::EntryReader(Entry entry, std::unique_ptr<detail::Decompressor> decoder)
    : entry_(std::move(entry)), decoder_(std::move(decoder)) {}
// Defined here because the header only declares Decompressor, and unique_ptr needs the full type
// to delete it.
EntryReader::~EntryReader() = default;
EntryReader::EntryReader(EntryReader&&) noexcept = default;
EntryReader& EntryReader::operator=(EntryReader&&) noexcept = default;

Result<void> EntryReader::check_complete() {
    if (produced_ != entry_.size) {
        return fail(damaged_entry(entry_.name, fmt::format("holds {} bytes, its header says {}", produced_, entry_.size)));
    }
    if (crc_ != entry_.crc32) return fail(damaged_entry(entry_.name, "fails its CRC-32 check"));
    verified_ = true;
    return {};
}

Result<std::size_t> EntryReader::read(std::span<char> buffer) {
    if (ended_ || buffer.empty()) return 0;
    // One byte of room beyond the recorded size shows an entry that holds more than it says.
    const std::uint64_t left = entry_.size - produced_;
    // With size 10 and 4 bytes produced, room is 7: getting 6 is fine, getting 7 proves excess
    // data. The maximum value is kept as it is, since adding 1 would wrap to 0.
    const std::uint64_t room = left == UINT64_MAX ? left : left + 1;
    const auto window = buffer.first(std::min<std::uint64_t>(buffer.size(), room));
    auto got = decoder_->read(window);
    if (!got) return fail(got.error());
    if (*got == 0) {
        // Still unverified here means that the data ended early or that the entry is empty, whose
        // size and CRC were not compared before.
        if (!verified_) {
            if (auto checked = check_complete(); !checked) return fail(checked.error());
        }
        ended_ = true;
        return 0;
    }
    if (*got >= room) {
        return fail(damaged_entry(entry_.name, fmt::format("holds more than the {} bytes its header says", entry_.size)));
    }
    crc_ = static_cast<std::uint32_t>(crc32(crc_, reinterpret_cast<const Bytef*>(window.data()), static_cast<uInt>(*got)));
    produced_ += *got;
    // The check runs as soon as the recorded size is reached, so a caller that stops there still gets it.
    if (produced_ == entry_.size) {
        if (auto checked = check_complete(); !checked) return fail(checked.error());
    }
    return *got;
}

Result<std::string> EntryReader::read_all() {
    std::string content;
    // The spare byte lets the final read, which returns 0, run without doubling the buffer. The
    // first allocation stops at 64 MiB because the recorded size is only a claim; beyond that the
    // buffer grows with the data received.
    content.resize(static_cast<std::size_t>(std::min<std::uint64_t>(entry_.size - produced_ + 1, 1u << 26)));
    std::size_t filled = 0;
    while (true) {
        if (filled == content.size()) content.resize(content.size() * 2);
        auto got = read(std::span(content).subspan(filled));
        if (!got) return fail(got.error());
        if (*got == 0) break;
        filled += *got;
    }
    content.resize(filled);
    return content;
}

}  // namespace ruvo::core::zip
