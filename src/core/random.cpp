/*
 * Draws 32 bytes from libsodium and writes them as hex; it throws when the library cannot be
 * initialised, before anything is drawn.
 */
#include "core/random.hpp"

#include "core/hex.hpp"

#include "platform/sodium_init.hpp"

#include <array>
#include <stdexcept>

namespace ruvo::core {

std::string random_hex_token() {
    if (!platform::ensure_sodium()) throw std::runtime_error("libsodium could not be initialised");
    std::array<unsigned char, 32> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    return to_hex(bytes);
}

}  // namespace ruvo::core
