/*
 * Turns minisign key and signature texts into fixed-size fields and checks messages against them
 * with libsodium. Both parsers split the text into lines and decode each base64 line to an exact
 * length before any field is copied. A parsed signature proves nothing yet: verify_minisign must
 * still check it against the key, first over the message or its digest, then over the trusted
 * comment.
 */
#include "update/minisign.hpp"

#include <cstdint>

#include <algorithm>
#include <cstring>
#include <vector>

#include <sodium.h>

#include <fmt/format.h>

#include "core/base64.hpp"
#include "platform/sodium_init.hpp"

namespace ruvo::update {
namespace {

constexpr std::string_view untrusted_label = "untrusted comment:";
constexpr std::string_view trusted_label = "trusted comment: ";

// Lines without their ends ("\n" or "\r\n"), blank lines dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
    // The views point into the caller's text, which must outlive them.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        // On a last line without a newline, end is npos and substr takes the rest. The break below
        // is then needed, since npos + 1 wraps to 0 and the loop would never move on.
        const auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

template <std::size_t N>
using Bytes = std::array<std::uint8_t, N>;

// A base64 line that must decode to exactly N bytes.
template <std::size_t N>
Result<Bytes<N>> decode_exactly(std::string_view line, std::string_view what) {
    // The size is compared before the memcpy, which would otherwise read past a short decoding.
    const auto text = core::decode_base64(line);
    if (!text || text->size() != N) return fail(fmt::format("The {} is not valid.", what));
    Bytes<N> bytes{};
    std::memcpy(bytes.data(), text->data(), N);
    return bytes;
}

// Fills out from the N bytes at offset. The assertion compares the sizes alone, so callers must
// keep offset + N within M, as 10 + 32 = 42 for a key and 10 + 64 = 74 for a signature.
template <std::size_t N, std::size_t M>
void copy_part(std::array<std::uint8_t, N>& out, const Bytes<M>& from, std::size_t offset) {
    static_assert(N <= M);
    std::memcpy(out.data(), from.data() + offset, N);
}

// The two bytes that name the algorithm.
std::string_view algorithm_of(const auto& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), 2};
}

}  // namespace

std::string key_id_text(const MinisignKeyId& id) {
    // minisign prints the id as a little-endian number in upper-case hex, without leading zeros.
    std::uint64_t number = 0;
    // Walks from the last byte, the most significant, to the first: the bytes 66 AE 51 6F 3A 76 0B
    // B7 give B70B763A6F51AE66.
    for (auto it = id.rbegin(); it != id.rend(); ++it) number = (number << 8) | *it;
    return fmt::format("{:X}", number);
}

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text) {
    auto lines = lines_of(text);
    // The comment line is optional, so a bare key line passes too; exactly one line must remain
    // after this.
    if (!lines.empty() && lines.front().starts_with(untrusted_label)) lines.erase(lines.begin());
    if (lines.size() != 1) return fail("The public key is not a minisign public key.");
    // 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key.
    const auto bytes = decode_exactly<42>(lines[0], "public key");
    if (!bytes) return fail(bytes.error());
    if (algorithm_of(*bytes) != "Ed") return fail("The public key is not an Ed25519 minisign key.");
    MinisignPublicKey key;
    copy_part(key.key_id, *bytes, 2);
    copy_part(key.key, *bytes, 10);
    return key;
}

Result<MinisignSignature> parse_minisign_signature(std::string_view text) {
    const auto lines = lines_of(text);
    // The count is tested first, so that the indexing after it stays in range.
    if (lines.size() != 4 || !lines[0].starts_with(untrusted_label) || !lines[2].starts_with(trusted_label)) {
        return fail("The signature is not a minisign signature.");
    }
    // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature.
    const auto bytes = decode_exactly<74>(lines[1], "signature");
    if (!bytes) return fail(bytes.error());
    const auto algorithm = algorithm_of(*bytes);
    // "Ed" marks a signature over the file itself, "ED" one over its digest. A public key carries
    // "Ed" for both.
    if (algorithm != "Ed" && algorithm != "ED") {
        return fail("The signature uses an algorithm other than Ed25519.");
    }
    const auto global = decode_exactly<64>(lines[3], "signature of the trusted comment");
    if (!global) return fail(global.error());
    MinisignSignature signature;
    signature.prehashed = algorithm == "ED";
    copy_part(signature.key_id, *bytes, 2);
    copy_part(signature.signature, *bytes, 10);
    // The label is cut off because the global signature covers the comment's text without it; the
    // rest must stay byte for byte as it was.
    signature.trusted_comment = lines[2].substr(trusted_label.size());
    signature.global_signature = *global;
    return signature;
}

Result<void> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                             std::string_view message) {
    if (!platform::ensure_sodium()) return fail("The cryptography library could not start.");
    // The id is a plain label, compared to give a clear error for the wrong key; the proof comes
    // from the two checks below.
    if (signature.key_id != key.key_id) {
        return fail(fmt::format("The signature was made with the key {}, not with the trusted key {}.",
                                key_id_text(signature.key_id), key_id_text(key.key_id)));
    }
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    auto signed_bytes = reinterpret_cast<const unsigned char*>(message.data());
    std::size_t signed_size = message.size();
    if (signature.prehashed) {
        // The null key of length 0 makes this the unkeyed hash, and the full digest size gives the
        // 64 bytes of BLAKE2b-512.
        crypto_generichash(digest.data(), digest.size(), signed_bytes, signed_size, nullptr, 0);
        signed_bytes = digest.data();
        signed_size = digest.size();
    }
    if (crypto_sign_verify_detached(signature.signature.data(), signed_bytes, signed_size, key.key.data()) != 0) {
        return fail("The signature does not match the file.");
    }
    // Holds the 64 raw signature bytes followed by the comment. Zero bytes may occur among them,
    // so the length is passed on from size().
    std::string global_message(signature.signature.begin(), signature.signature.end());
    global_message += signature.trusted_comment;
    if (crypto_sign_verify_detached(signature.global_signature.data(),
                                    reinterpret_cast<const unsigned char*>(global_message.data()),
                                    global_message.size(), key.key.data()) != 0) {
        return fail("The trusted comment of the signature has been changed.");
    }
    return {};
}

}  // namespace ruvo::update
