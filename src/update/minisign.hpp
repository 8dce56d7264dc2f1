#pragma once
// minisign signatures (Ed25519): the legacy form signs the file itself, the prehashed form its
// BLAKE2b-512 digest. Either way the signature names the key that made it, and a second
// signature covers the first together with the trusted comment, so that neither can be swapped.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::update {

using MinisignKeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
    MinisignKeyId key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
    bool prehashed = false;
    MinisignKeyId key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;  // without the "trusted comment: " label
    std::array<std::uint8_t, 64> global_signature{};
};

// The text of a public-key file ("untrusted comment: …" and the key line), or the key line alone.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text);

// The text of a signature file: untrusted comment, signature line, trusted comment, global
// signature line.
Result<MinisignSignature> parse_minisign_signature(std::string_view text);

// Success only when `message` carries `signature` by `key` and the trusted comment is intact.
Result<void> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                             std::string_view message);

// The key id as minisign prints it: "B70B763A6F51AE66".
std::string key_id_text(const MinisignKeyId& id);

}  // namespace ruvo::update
