#include "core/random.hpp"

#include "core/hex.hpp"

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
    return to_hex(bytes);
}

}  // namespace ruvo::core
