#include "core/base64.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdint>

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

Result<std::string> decode_base64_explained(std::string_view text) {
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
