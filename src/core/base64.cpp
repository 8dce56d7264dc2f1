#include "core/base64.hpp"

#include <openssl/evp.h>

#include <array>
#include <cstdint>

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
// checked first: whole groups of four, alphabet characters, at most two "=" at the end, and
// no bits set that the encoder would have left zero.
bool is_canonical(std::string_view text, std::size_t& padding) {
    if (text.size() % 4 != 0) return false;
    padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    const std::size_t data = text.size() - padding;
    for (std::size_t i = 0; i < data; ++i) {
        if (values[static_cast<unsigned char>(text[i])] == not_in_alphabet) return false;
    }
    if (padding == 0) return true;
    const std::uint8_t last = values[static_cast<unsigned char>(text[data - 1])];
    return (last & (padding == 1 ? 0x03 : 0x0f)) == 0;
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

Result<std::string> decode_base64(std::string_view text) {
    std::size_t padding = 0;
    if (!base64_detail::is_canonical(text, padding)) return fail("not valid base64");
    std::string out(text.size() / 4 * 3, '\0');
    if (text.empty()) return out;
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                       reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
    if (length < 0 || static_cast<std::size_t>(length) != out.size()) return fail("not valid base64");
    out.resize(out.size() - padding);
    return out;
}

}  // namespace ruvo::core
