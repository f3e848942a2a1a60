/*
 * Generates a throwaway TLS identity in memory for the loopback service: a self-signed P-256 CA
 * and a server certificate it signs. These are returned as PEM text alongside the server's private
 * key. Parsers turn such PEM back into owned OpenSSL objects. Failures while building throw
 * std::runtime_error through Check, whereas the parse functions return null.
 */
#include "sim/tls_identity.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace wxp::sim {
namespace {

// Deleter for the two OpenSSL types used only here, overloaded so that one type serves both smart
// pointers.
struct Free {
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
};
using BioPtr = std::unique_ptr<BIO, Free>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Free>;

void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("TLS identity: ") + what);
}

// Makes an EC key on the P-256 curve.
PrivateKeyPtr NewKey() {
    PrivateKeyPtr key(EVP_EC_gen("P-256"));
    Check(key != nullptr, "key generation failed");
    return key;
}

// The context names both issuer and subject, so extensions such as the authority key identifier
// can draw on the issuer's certificate.
void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    ExtPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
    Check(ext != nullptr, "extension");
    Check(X509_add_ext(cert, ext.get(), -1) == 1, "add extension");
}

CertificatePtr NewCert(EVP_PKEY* subjectKey, const std::string& commonName) {
    CertificatePtr cert(X509_new());
    Check(cert != nullptr, "X509_new");
    // Version value 2 marks an X.509 v3 certificate, which the extensions added later require.
    Check(X509_set_version(cert.get(), 2) == 1, "version");
    unsigned char serial[16];
    Check(RAND_bytes(serial, sizeof serial) == 1, "serial");
    serial[0] &= 0x7f;  // a positive serial number
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    Check(bn != nullptr && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get())) != nullptr,
          "serial");
    BN_free(bn);
    // Backdated a day so that a clock a little behind does not reject it.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600);
    // The certificate stays valid for thirty days from now.
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
    Check(X509_set_pubkey(cert.get(), subjectKey) == 1, "public key");
    // The subject gets a fixed O and the given CN; setting the issuer name is left to the caller.
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("wxpilot test"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    return cert;
}

// Copies the BIO's buffer into a string before the BIO, which owns that buffer, is freed.
std::string CertToPem(X509* cert) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    Check(bio && PEM_write_bio_X509(bio.get(), cert) == 1, "write certificate");
    char* data = nullptr;
    long len = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(len));
}

std::string KeyToPem(EVP_PKEY* key) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    Check(
        bio && PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "write key");
    char* data = nullptr;
    long len = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(len));
}

// A read-only memory BIO over `pem`, which must outlive it.
BioPtr ReadOnlyBio(std::string_view pem) {
    // The length is cast to int because BIO_new_mem_buf takes an int.
    return BioPtr(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
}

}  // namespace

void OpenSslFree::operator()(X509* cert) const {
    X509_free(cert);
}

void OpenSslFree::operator()(EVP_PKEY* key) const {
    EVP_PKEY_free(key);
}

// Reads the first certificate in the text and returns null when the BIO cannot be made or the PEM
// does not parse.
CertificatePtr ParseCertificatePem(std::string_view pem) {
    const BioPtr bio = ReadOnlyBio(pem);
    if (!bio) return nullptr;
    return CertificatePtr(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

PrivateKeyPtr ParseKeyPem(std::string_view pem) {
    const BioPtr bio = ReadOnlyBio(pem);
    if (!bio) return nullptr;
    return PrivateKeyPtr(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

TlsIdentity MakeTlsIdentity(const std::vector<std::string>& dnsNames) {
    PrivateKeyPtr caKey = NewKey();
    CertificatePtr ca = NewCert(caKey.get(), "wxpilot loopback CA");
    Check(X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get())) == 1, "issuer");
    // pathlen:0 lets the CA sign only end-entity certificates, such as the server's below.
    AddExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    AddExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    Check(X509_sign(ca.get(), caKey.get(), EVP_sha256()) > 0, "sign CA");

    PrivateKeyPtr serverKey = NewKey();
    CertificatePtr server =
        NewCert(serverKey.get(), dnsNames.empty() ? "localhost" : dnsNames.front());
    Check(X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get())) == 1, "issuer");
    std::string san = "IP:127.0.0.1";
    for (const auto& dns : dnsNames) san += ",DNS:" + dns;
    AddExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
    AddExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    AddExtension(server.get(), ca.get(), NID_subject_alt_name, san);
    // keyid:always takes the key identifier from the CA's subject key identifier, which was added
    // above.
    AddExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
    Check(X509_sign(server.get(), caKey.get(), EVP_sha256()) > 0, "sign server");

    // The CA key is not returned and is freed with caKey, so nothing more can be signed with this
    // CA.
    return TlsIdentity{CertToPem(ca.get()), CertToPem(server.get()), KeyToPem(serverKey.get())};
}

}  // namespace wxp::sim
