#pragma once

// Internal to net/: the parsed form of NetworkSettings.

#include "net/network_settings.h"

#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

namespace wxp::net::detail {

struct X509Free {
    void operator()(X509* cert) const { X509_free(cert); }
};

struct ActiveSettings {
    std::string proxy;
    std::vector<std::unique_ptr<X509, X509Free>> extraCas;
};

}  // namespace wxp::net::detail
