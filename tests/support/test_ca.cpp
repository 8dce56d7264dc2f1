/*
 * Makes a throwaway certificate authority with OpenSSL and signs server certificates with it. The
 * constructor generates a P-256 key, signs a certificate for it with that same key, and keeps the
 * PEM both as text and as a file in a temporary folder. issue() makes a new key on each call,
 * names the CA as issuer and signs with the CA's key. Both follow one order, new_certificate,
 * add_extension, X509_sign, because the signature covers what was set before it.
 */
#include "support/test_ca.hpp"

#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "support/temp_dir.hpp"

namespace ruvo::test {
// Named rather than anonymous: TestCa::Impl holds these types.
namespace test_ca_detail {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Certificate = std::unique_ptr<X509, CertificateFree>;

// Turns a failed OpenSSL step into an exception that names the step, so a broken setup stops
// there.
void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test CA: ") + what + " failed");
}

Key new_key() {
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    check(key != nullptr, "key generation");
    return key;
}

void add_extension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The "hash" and "keyid" values are computed from the certificates in this context, so issuer
    // and subject must both be set before the extension is made.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    check(extension != nullptr, "extension");
    // The certificate takes its own copy, appended at the end (-1), so the extension made here
    // must still be freed.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// A certificate for `key` named `common_name`, valid from an hour ago for a day; the caller adds
// extensions and signs it.
Certificate new_certificate(EVP_PKEY* key, const std::string& common_name, X509* issuer) {
    Certificate certificate(X509_new());
    check(certificate != nullptr, "certificate");
    // The field counts from zero: 2 means X.509 version 3, the one that allows extensions.
    X509_set_version(certificate.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // With the top bit clear (0xff becomes 0x7f) the positive number needs no extra zero byte in
    // its DER form and stays within 16 bytes.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get()));
    BN_free(number);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0);
    // Without an issuer the certificate names itself, as a root does. The common name must already
    // be in `name`, since the name is copied here.
    X509_set_issuer_name(certificate.get(), issuer ? X509_get_subject_name(issuer) : name);
    return certificate;
}

// The text that `write` puts into a memory BIO.
template <class Write>
std::string pem_text(Write write) {
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), &BIO_free);
    check(out && write(out.get()) == 1, "writing PEM");
    char* data = nullptr;
    // `data` points into the BIO's own buffer, so the text is copied out before `out` frees it.
    const long size = BIO_get_mem_data(out.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

std::string pem_of(X509* certificate) {
    return pem_text([&](BIO* out) { return PEM_write_bio_X509(out, certificate); });
}

std::string pem_of(EVP_PKEY* key) {
    return pem_text([&](BIO* out) { return PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr); });
}

}  // namespace test_ca_detail
using namespace test_ca_detail;

// The folder is held as long as the CA because `file` lies in it.
struct TestCa::Impl {
    Key key = new_key();
    Certificate certificate;
    std::string pem;
    TempDir folder;
    std::filesystem::path file;
};

TestCa::TestCa() : impl_(std::make_unique<Impl>()) {
    auto& ca = *impl_;
    ca.certificate = new_certificate(ca.key.get(), "RUVO Test CA", nullptr);
    X509* self = ca.certificate.get();
    // The CA is its own issuer, so the same certificate is passed twice.
    add_extension(self, self, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(self, self, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(self, self, NID_subject_key_identifier, "hash");
    // X509_sign returns the signature's length, and 0 on failure.
    check(X509_sign(self, ca.key.get(), EVP_sha256()) > 0, "signing the CA");
    ca.pem = pem_of(self);
    ca.file = ca.folder.write("test-ca.pem", ca.pem);
}

// Defined here because unique_ptr can delete an Impl only where the type is complete.
TestCa::~TestCa() = default;

const TestCa& TestCa::shared() {
    static const TestCa ca;
    return ca;
}

ServerCertificate TestCa::issue(const std::vector<std::string>& hosts) const {
    Key key = new_key();
    const std::string common_name = hosts.empty() ? "127.0.0.1" : hosts.front();
    Certificate certificate = new_certificate(key.get(), common_name, impl_->certificate.get());
    std::string names;
    for (const auto& host : hosts) names += "DNS:" + host + ",";
    names += "IP:127.0.0.1";
    X509* issuer = impl_->certificate.get();
    add_extension(certificate.get(), issuer, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(certificate.get(), issuer, NID_key_usage, "critical,digitalSignature");
    add_extension(certificate.get(), issuer, NID_ext_key_usage, "serverAuth");
    add_extension(certificate.get(), issuer, NID_subject_alt_name, names);
    // Copies the subject key identifier that the constructor put into the CA's certificate, so the
    // two match.
    add_extension(certificate.get(), issuer, NID_authority_key_identifier, "keyid");
    check(X509_sign(certificate.get(), impl_->key.get(), EVP_sha256()) > 0, "signing a server certificate");
    return {pem_of(certificate.get()), pem_of(key.get())};
}

const std::string& TestCa::certificate_pem() const { return impl_->pem; }
const std::filesystem::path& TestCa::certificate_file() const { return impl_->file; }

}  // namespace ruvo::test
