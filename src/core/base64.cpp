#include "core/base64.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include <fmt/format.h>

namespace ruvo::core {

namespace base64_detail {

constexpr std::uint8_t not_in_alphabet = 0xff;

constexpr std::array<std::uint8_t, 256> alphabet_values() {
    std::array<std::uint8_t, 256> values{};
    values.fill(not_in_alphabet);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    }
    return values;
}

constexpr auto values = alphabet_values();

// OpenSSL's block decoder forgives white space and does not check padding, so the text is
// checked first: alphabet characters, then exactly the "=" the encoder writes, and no bits set
// that the encoder would have left zero. Faults are named by the first offending byte.
Result<std::size_t> check_canonical(std::string_view text) {
    const std::size_t data = std::min(text.find('='), text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool allowed = i < data ? values[byte] != not_in_alphabet : byte == '=';
        if (!allowed) return fail(fmt::format("Invalid symbol {}, offset {}.", byte, i));
    }
    if (data % 4 == 1) return fail(fmt::format("Invalid input length: {}", data));
    const std::size_t padding = text.size() - data;
    if (padding != (4 - data % 4) % 4) return fail(std::string("Invalid padding"));
    if (padding == 0) return padding;
    const auto last = static_cast<unsigned char>(text[data - 1]);
    if ((values[last] & (padding == 1 ? 0x03 : 0x0f)) != 0) {
        return fail(fmt::format("Invalid last symbol {}, offset {}.", last, data - 1));
    }
    return padding;
}

}  // namespace base64_detail

std::string encode_base64(std::string_view bytes) {
    std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

namespace base64_detail {

// One pass over the whole quads before the last, checking as it goes; the last quad goes
// through the full check. Nothing when anything is off: the slow path then names the fault.
std::optional<std::string> decode_quick(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    const auto last = text.substr(text.size() - 4);
    const auto padding = check_canonical(last);
    if (!padding) return std::nullopt;
    std::string out(text.size() / 4 * 3, '\0');
    auto* to = reinterpret_cast<unsigned char*>(out.data());
    const auto* from = reinterpret_cast<const unsigned char*>(text.data());
    std::uint32_t seen = 0;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool tail = i + 4 == text.size();
        const std::uint32_t a = values[from[i]], b = values[from[i + 1]];
        const std::uint32_t c = tail && *padding == 2 ? 0 : values[from[i + 2]];
        const std::uint32_t d = tail && *padding >= 1 ? 0 : values[from[i + 3]];
        seen |= a | b | c | d;
        const std::uint32_t quad = a << 18 | b << 12 | c << 6 | d;
        to[0] = static_cast<unsigned char>(quad >> 16);
        to[1] = static_cast<unsigned char>(quad >> 8);
        to[2] = static_cast<unsigned char>(quad);
        to += 3;
    }
    if (seen & 0x80) return std::nullopt;  // a character outside the alphabet
    out.resize(out.size() - *padding);
    return out;
}

}  // namespace base64_detail

Result<std::string> decode_base64_explained(std::string_view text) {
    if (auto quick = base64_detail::decode_quick(text)) return std::move(*quick);
    auto padding = base64_detail::check_canonical(text);
    if (!padding) return fail(padding.error());
    std::string out(text.size() / 4 * 3, '\0');
    if (text.empty()) return out;
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                       reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
    if (length < 0 || static_cast<std::size_t>(length) != out.size()) return fail(std::string("Invalid padding"));
    out.resize(out.size() - *padding);
    return out;
}

Result<std::string> decode_base64(std::string_view text) {
    auto bytes = decode_base64_explained(text);
    if (!bytes) return fail("not valid base64");
    return bytes;
}

}  // namespace ruvo::core
