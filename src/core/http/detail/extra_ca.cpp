/*
 * Reads certificates one after another from a PEM file into the trust store of a TLS context, and
 * fails if none could be added.
 */
#include "core/http/detail/extra_ca.hpp"

#include <memory>

#include <fmt/format.h>
#include <fmt/std.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace ruvo::core::http::detail {

Result<void> trust_pem_file(void* ssl_context, const std::filesystem::path& file) {
    // Borrowed from the context, which keeps ownership, so it is not freed here.
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_context));
    std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_file(file.c_str(), "r"), &BIO_free);
    int added = 0;
    // A file that cannot be opened skips the loop and ends in the same error as one without
    // certificates.
    while (in) {
        std::unique_ptr<X509, decltype(&X509_free)> certificate(PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr),
                                                                &X509_free);
        if (!certificate) break;
        // The store takes its own reference, so ours is still released.
        if (X509_STORE_add_cert(store, certificate.get()) == 1) ++added;
    }
    // The end of the file leaves an error on OpenSSL's queue; libcurl must not report it later.
    ERR_clear_error();
    if (added == 0) return fail(fmt::format("The extra CA file {} holds no readable certificate.", file));
    return {};
}

}  // namespace ruvo::core::http::detail
