/*
 * Hashes a byte string under a two-word key to 128 bits. The key seeds four state words, the input
 * is mixed in as little-endian 8-byte words, and two finishing passes over the same state yield h1
 * and then h2.
 */
#include "config/siphash.hpp"

#include <bit>
#include <cstring>

namespace ruvo::config {
namespace {

struct State {
    std::uint64_t v0, v1, v2, v3;

    void round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }

    void absorb(std::uint64_t word) {
        v3 ^= word;
        round();
        v0 ^= word;
    }

    std::uint64_t finish_word(std::uint64_t marker) {
        (marker == 0xee ? v2 : v1) ^= marker;
        round();
        round();
        round();
        return v0 ^ v1 ^ v2 ^ v3;
    }
};

std::uint64_t load_le(const char* bytes, std::size_t count) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Going through unsigned char keeps a byte of 0x80 or above from sign-extending over the
        // higher bytes.
        word |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    return word;
}

}  // namespace

SipHash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) {
    State state{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
                k1 ^ 0x7465646279746573ULL};
    state.v1 ^= 0xee;  // the 128-bit variant
    const std::size_t whole = bytes.size() / 8 * 8;
    for (std::size_t i = 0; i < whole; i += 8) state.absorb(load_le(bytes.data() + i, 8));
    // Absorbed even for empty input. Up to 7 tail bytes fill the low end and the length modulo 256
    // the top byte: 13 bytes leave a tail of 5 and a top byte of 13.
    const std::uint64_t last =
        load_le(bytes.data() + whole, bytes.size() - whole) | (static_cast<std::uint64_t>(bytes.size()) << 56);
    state.absorb(last);
    const std::uint64_t h1 = state.finish_word(0xee);
    // Continues from the state the first pass left, so the two calls cannot swap.
    const std::uint64_t h2 = state.finish_word(0xdd);
    return {h1, h2};
}

}  // namespace ruvo::config
