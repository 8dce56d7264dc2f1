#include "core/random.hpp"

#include <array>
#include <cstdint>
#include <stdexcept>

#include <sodium.h>

namespace ruvo::core {
namespace {

void ensure_sodium() {
    // sodium_init is thread-safe and cheap after the first call.
    static const int ready = sodium_init();
    if (ready < 0) throw std::runtime_error("libsodium could not be initialised");
}

}  // namespace

std::string random_hex_token() {
    ensure_sodium();
    std::array<unsigned char, 32> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    static constexpr char digits[] = "0123456789abcdef";
    std::string token(64, '0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        token[2 * i] = digits[bytes[i] >> 4];
        token[2 * i + 1] = digits[bytes[i] & 0x0f];
    }
    return token;
}

}  // namespace ruvo::core
