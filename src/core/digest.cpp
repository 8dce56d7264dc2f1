/*
 * Computes SHA digests through OpenSSL and compares them with a published hex value. Digest owns
 * one OpenSSL context: create picks the algorithm and initialises it, update feeds it any number
 * of times, and finish_hex closes it. digest_hex runs that sequence over a single buffer, and
 * verify_download_checksum adds the comparison. An unknown algorithm comes back as a failed
 * Result, whereas a context that cannot be set up throws.
 */
#include "core/digest.hpp"

#include <array>
#include <span>
#include <stdexcept>

#include <openssl/evp.h>

#include "core/hex.hpp"

namespace ruvo::core {
namespace {

const EVP_MD* find_algorithm(std::string_view name) {
    if (name == "sha1") return EVP_sha1();
    if (name == "sha256") return EVP_sha256();
    if (name == "sha512") return EVP_sha512();
    return nullptr;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

void Digest::Free::operator()(evp_md_ctx_st* context) const { EVP_MD_CTX_free(context); }

Digest::Digest(std::unique_ptr<evp_md_ctx_st, Free> context) : context_(std::move(context)) {}
// Moving hands over the context and leaves the source with none, so a moved-from Digest may only
// be assigned to or destroyed.
Digest::Digest(Digest&&) noexcept = default;
Digest& Digest::operator=(Digest&&) noexcept = default;
Digest::~Digest() = default;

Result<Digest> Digest::create(std::string_view algorithm) {
    const EVP_MD* md = find_algorithm(algorithm);
    if (md == nullptr) return fail(std::string(unsupported_checksum_text));
    std::unique_ptr<evp_md_ctx_st, Free> context(EVP_MD_CTX_new());
    // Only allocation can fail here, and the caller cannot do anything sensible about that.
    if (!context || EVP_DigestInit_ex(context.get(), md, nullptr) != 1) throw std::bad_alloc();
    return Digest(std::move(context));
}

void Digest::update(std::string_view bytes) {
    EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size());
}

std::string Digest::finish_hex() {
    // Sized for the largest digest OpenSSL has; the final call sets the length really used, such
    // as 32 bytes for SHA-256, which become 64 hex characters.
    std::array<unsigned char, EVP_MAX_MD_SIZE> value{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_.get(), value.data(), &length);
    return to_hex(std::span(value.data(), length));
}

Result<std::string> digest_hex(std::string_view bytes, std::string_view algorithm) {
    auto digest = Digest::create(algorithm);
    if (!digest) return fail(digest.error());
    digest->update(bytes);
    return digest->finish_hex();
}

bool digest_matches(std::string_view computed, std::string_view expected) {
    if (expected.size() != computed.size()) return false;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Only the expected side is folded to lower case, so the computed side must already be
        // lower case: expected "AB" matches computed "ab", but not the other way round.
        if (!is_hex_digit(expected[i]) || ascii_lower(expected[i]) != computed[i]) return false;
    }
    return true;
}

Result<void> verify_download_checksum(std::string_view bytes, std::string_view algorithm,
                                      std::string_view expected) {
    auto computed = digest_hex(bytes, algorithm);
    // An unsupported algorithm is passed on as its own error, so it is not mistaken for a
    // mismatch.
    if (!computed) return fail(computed.error());
    if (!digest_matches(*computed, expected)) return fail(std::string(checksum_mismatch_text));
    return {};
}

}  // namespace ruvo::core
