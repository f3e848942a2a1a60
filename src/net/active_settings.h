#pragma once

// Internal to net/: the parsed form of NetworkSettings, with what every exchange made under
// them shares.

#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

#include "net/network_settings.h"
#include "net/transport_share.h"

namespace wxp::net::detail {

struct X509Free {
    void operator()(X509* cert) const { X509_free(cert); }
};

struct ActiveSettings {
    std::string proxy;
    int setupLimitMs = 0;
    int stallLimitMs = 0;
    std::vector<std::unique_ptr<X509, X509Free>> extraCas;
    // Made with the settings and dropped with them: a changed setting starts from fresh
    // connections, TLS sessions and trust store rather than from ones set up under the old.
    std::unique_ptr<TransportShare> share;
};

}  // namespace wxp::net::detail
