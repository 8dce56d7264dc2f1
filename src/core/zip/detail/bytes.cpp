/*
 * Moves little-endian numbers in and out of byte buffers, lowest byte first, whatever the byte
 * order of the machine.
 */
#include "core/zip/detail/bytes.hpp"

namespace ruvo::core::zip::detail {

std::string_view FieldReader::bytes(std::size_t count) {
    if (count > remaining()) {
        short_ = true;
        // Jumping to the end makes later non-empty reads come up short too.
        position_ = data_.size();
        return {};
    }
    auto view = data_.substr(position_, count);
    position_ += count;
    return view;
}

std::uint64_t FieldReader::take(std::size_t width) {
    auto raw = bytes(width);
    std::uint64_t value = 0;
    // Goes from the last byte down, so 34 12 gives 0x1234; a short read leaves raw empty and the
    // value 0.
    for (std::size_t i = raw.size(); i > 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(raw[i - 1]);
    }
    return value;
}

FieldWriter& FieldWriter::put(std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out_.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    return *this;
}

// The buffer must already hold at + 4 bytes; nothing grows it.
void store_u32(std::string& buffer, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) buffer[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

void store_u64(std::string& buffer, std::size_t at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) buffer[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

}  // namespace ruvo::core::zip::detail
