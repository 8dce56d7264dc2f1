#pragma once
// Numbers at byte offsets of a file held in memory, for the header readers; nothing when the
// bytes end first.

#include <cstdint>
#include <optional>
#include <string_view>

namespace ruvo::desktop::detail {

inline std::optional<std::uint32_t> read_le(std::string_view data, std::size_t offset, std::size_t width) {
    if (offset > data.size() || width > data.size() - offset) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[offset + i])) << (8 * i);
    }
    return value;
}

inline std::optional<std::uint32_t> read_be(std::string_view data, std::size_t offset, std::size_t width) {
    if (offset > data.size() || width > data.size() - offset) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value = (value << 8) | static_cast<unsigned char>(data[offset + i]);
    }
    return value;
}

}  // namespace ruvo::desktop::detail
