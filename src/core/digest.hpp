#pragma once
// SHA-1, SHA-256 and SHA-512 digests as lower-case hex, and the check of downloaded bytes against
// a published digest.

#include <memory>
#include <string>
#include <string_view>

#include "core/result.hpp"

struct evp_md_ctx_st;  // OpenSSL's EVP_MD_CTX, kept out of this header

namespace ruvo::core {

inline constexpr std::string_view unsupported_checksum_text = "Unsupported checksum.";
inline constexpr std::string_view checksum_mismatch_text = "Download failed its checksum verification.";

// A digest fed piece by piece, for content that streams past (downloads).
class Digest {
public:
    // `algorithm` is "sha1", "sha256" or "sha512", matched exactly.
    static Result<Digest> create(std::string_view algorithm);

    Digest(Digest&&) noexcept;
    Digest& operator=(Digest&&) noexcept;
    ~Digest();

    void update(std::string_view bytes);
    // The digest of everything fed so far; the object cannot be fed after this.
    std::string finish_hex();

private:
    struct Free {
        void operator()(evp_md_ctx_st* context) const;
    };
    explicit Digest(std::unique_ptr<evp_md_ctx_st, Free> context);
    std::unique_ptr<evp_md_ctx_st, Free> context_;
};

// The whole byte sequence's digest as lower-case hex, or "Unsupported checksum.".
Result<std::string> digest_hex(std::string_view bytes, std::string_view algorithm);

// True when `expected` is exactly a hex spelling of `computed` (either letter case).
bool digest_matches(std::string_view computed, std::string_view expected);

// Success, "Unsupported checksum." or "Download failed its checksum verification.".
Result<void> verify_download_checksum(std::string_view bytes, std::string_view algorithm,
                                      std::string_view expected);

}  // namespace ruvo::core
