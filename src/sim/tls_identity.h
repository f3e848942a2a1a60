#pragma once

#include <openssl/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wxp::sim {

// A throw-away certificate authority and one server certificate it signed, all PEM text.
// Made fresh at run time so that tests and the demo speak real, verified TLS on loopback
// without any key material living in the repository.
struct TlsIdentity {
    std::string caCertPem;
    std::string serverCertPem;
    std::string serverKeyPem;
};

// Issues a certificate for each DNS name in `dnsNames` (as subjectAltName entries, plus the
// IP address 127.0.0.1). Throws std::runtime_error if OpenSSL fails, which only happens when
// the library itself is broken.
TlsIdentity MakeTlsIdentity(const std::vector<std::string>& dnsNames);

// OpenSSL objects that free themselves, for handing PEM text to a TLS server.
struct OpenSslFree {
    void operator()(X509* cert) const;
    void operator()(EVP_PKEY* key) const;
};
using CertificatePtr = std::unique_ptr<X509, OpenSslFree>;
using PrivateKeyPtr = std::unique_ptr<EVP_PKEY, OpenSslFree>;

// The first certificate or private key in `pem`; null when it holds none.
CertificatePtr ParseCertificatePem(std::string_view pem);
PrivateKeyPtr ParseKeyPem(std::string_view pem);

}  // namespace wxp::sim
