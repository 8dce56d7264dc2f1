/*
 * Derives the server ids under which joins are announced, by hashing a label and its data with
 * SHA-1 and writing the digest as a signed hexadecimal number. A challenge always leads to the
 * same id, while the other path mixes in the clock and process id. The two labels keep these
 * inputs apart.
 */
#include <chrono>
#include <cstdint>

#include <unistd.h>

#include <openssl/evp.h>

#include "core/hex.hpp"
#include "core/text/utf8.hpp"
#include "hosting/sharing/signaling_login.hpp"

namespace ruvo::hosting {
namespace {

// The pieces are hashed back to back without separators, so their order and fixed widths are part
// of the resulting id.
std::array<unsigned char, 20> sha1_of(std::initializer_list<std::string_view> pieces) {
    std::array<unsigned char, 20> digest{};
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_sha1(), nullptr);
    for (auto piece : pieces) EVP_DigestUpdate(context, piece.data(), piece.size());
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, digest.data(), &length);
    EVP_MD_CTX_free(context);
    return digest;
}

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Lowest byte first: 0x0102 in 4 bytes becomes 02 01 00 00. Bytes beyond the type's size stay
// zero, and the loop stops there because shifting by the full width is undefined.
template <class T>
std::string little_endian(T value, std::size_t bytes) {
    std::string out(bytes, '\0');
    for (std::size_t i = 0; i < bytes && i < sizeof(T); ++i) out[i] = char(static_cast<unsigned char>(value >> (8 * i)));
    return out;
}

}  // namespace

std::string minecraft_hex_digest(const std::array<unsigned char, 20>& digest) {
    auto bytes = digest;
    const bool negative = bytes[0] >= 0x80;
    if (negative) {
        for (auto& b : bytes) b = static_cast<unsigned char>(~b);
        // Adds one to the inverted bytes, from the last one back. Twenty bytes of ff invert to
        // zeros, become 1 here, and end up as "-1".
        for (std::size_t i = bytes.size(); i-- > 0;) {
            if (++bytes[i] != 0) break;  // carry only past a byte that wrapped to zero
        }
    }
    std::string hex = core::to_hex(bytes);
    // Leading zeros are dropped; an all-zero digest has no other digit and becomes "0".
    const auto first = hex.find_first_not_of('0');
    hex = first == std::string::npos ? "0" : hex.substr(first);
    return negative ? "-" + hex : hex;
}

std::optional<std::string> usable_challenge(std::string_view challenge) {
    // The limit applies after trimming, so 128 letters with a space on either side still pass.
    const std::string trimmed(core::trim_white_space(challenge));
    if (trimmed.empty() || trimmed.size() > max_challenge_bytes) return std::nullopt;
    for (char c : trimmed)
        if (!is_ascii_alnum(c)) return std::nullopt;
    return trimmed;
}

std::string signaling_server_id(std::string_view trimmed_challenge) {
    return minecraft_hex_digest(sha1_of({signaling_challenge_label, trimmed_challenge}));
}

std::string signaling_server_id_time() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto count = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    // A 128-bit count whose upper half stays zero until the year 2554.
    const std::uint64_t nanos = count < 0 ? 0 : static_cast<std::uint64_t>(count);
    const auto pid = static_cast<std::uint32_t>(::getpid());
    const std::string text = std::to_string(nanos) + ":" + std::to_string(pid);
    // The numbers go in twice, as fixed-width bytes and as decimal text: 1000 and process 42 add
    // "1000:42".
    return minecraft_hex_digest(
        sha1_of({signaling_time_label, little_endian(nanos, 16), little_endian(pid, 4), text}));
}

}  // namespace ruvo::hosting
