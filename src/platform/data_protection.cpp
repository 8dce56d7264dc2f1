/*
 * Seals and opens byte strings with libsodium's XChaCha20-Poly1305 under the per-user key. Sealing
 * writes a version byte, a random nonce and the ciphertext with its tag into one string; opening
 * checks length and version, then decrypts with the nonce taken from the blob. Both sides build
 * the same associated data from the entropy, so a change to that layout or to the blob's makes
 * stored blobs unopenable.
 */
#include "platform/data_protection.hpp"

#include <cstdint>

#include <sodium.h>

#include "platform/user_key.hpp"

namespace ruvo::platform {
namespace {

constexpr const char* cannot_protect = "Windows could not protect the data for your account.";
constexpr const char* empty_blob = "The protected data is empty.";
constexpr const char* cannot_open =
    "This data can only be opened by the Windows account that saved it.";

// Blob layout: version byte, nonce, ciphertext with its tag.
constexpr unsigned char blob_version = 1;
constexpr std::size_t nonce_size = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t tag_size = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr std::size_t header_size = 1 + nonce_size;

// The cipher calls take the key as a bare pointer and read this many bytes from it, so a shorter
// key would be read past its end.
static_assert(crypto_aead_xchacha20poly1305_ietf_KEYBYTES == sizeof(UserKey::bytes));

const unsigned char* bytes(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// Associated data: the version, whether entropy was given, and the entropy. The presence byte
// keeps "no entropy" apart from "empty entropy".
class AssociatedData {
public:
    explicit AssociatedData(std::optional<std::string_view> entropy) {
        data_.push_back(static_cast<char>(blob_version));
        // No entropy gives the bytes 1, 0; empty entropy gives 1, 1; the entropy "ab" gives 1, 1,
        // 'a', 'b'.
        data_.push_back(entropy ? 1 : 0);
        if (entropy) data_.append(*entropy);
    }
    // The entropy may be secret, so the buffer is wiped before it is freed. Copying is deleted
    // below, which keeps the bytes in one object.
    ~AssociatedData() { sodium_memzero(data_.data(), data_.size()); }
    AssociatedData(const AssociatedData&) = delete;
    AssociatedData& operator=(const AssociatedData&) = delete;

    const unsigned char* data() const { return bytes(data_); }
    unsigned long long size() const { return data_.size(); }

private:
    std::string data_;
};

}  // namespace

Result<std::string> protect_for_current_user(std::string_view plain,
                                             std::optional<std::string_view> entropy) {
    const auto key = load_user_key(true);
    if (!key) return fail(cannot_protect);
    const AssociatedData extra(entropy);
    // With a 24-byte nonce and a 16-byte tag, 5 plain bytes need 25 + 5 + 16 = 46 bytes.
    std::string blob(header_size + plain.size() + tag_size, '\0');
    auto* out = reinterpret_cast<unsigned char*>(blob.data());
    out[0] = blob_version;
    // Each blob needs its own nonce, as reuse under the same key would break the encryption. It is
    // no secret and is stored in the blob for opening.
    randombytes_buf(out + 1, nonce_size);
    unsigned long long sealed = 0;
    if (crypto_aead_xchacha20poly1305_ietf_encrypt(out + header_size, &sealed, bytes(plain),
                                                   plain.size(), extra.data(), extra.size(),
                                                   nullptr, out + 1, key->bytes.data()) != 0) {
        return fail(cannot_protect);
    }
    blob.resize(header_size + sealed);
    return blob;
}

Result<std::string> unprotect_for_current_user(std::string_view blob,
                                               std::optional<std::string_view> entropy) {
    if (blob.empty()) return fail(empty_blob);
    // The length test comes first and keeps the subtraction below from wrapping around. The
    // shortest blob that passes is 41 bytes, the sealed form of an empty text.
    if (blob.size() < header_size + tag_size || bytes(blob)[0] != blob_version) {
        return fail(cannot_open);
    }
    const auto key = load_user_key(false);
    if (!key) return fail(cannot_open);
    const AssociatedData extra(entropy);
    std::string plain(blob.size() - header_size - tag_size, '\0');
    unsigned long long opened = 0;
    const auto* in = bytes(blob);
    // Fails if the key, nonce, ciphertext, tag or associated data differs from sealing; the buffer
    // is then wiped and nothing from it is returned.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(plain.data()), &opened, nullptr, in + header_size,
            blob.size() - header_size, extra.data(), extra.size(), in + 1,
            key->bytes.data()) != 0) {
        sodium_memzero(plain.data(), plain.size());
        return fail(cannot_open);
    }
    plain.resize(opened);
    return plain;
}

}  // namespace ruvo::platform
