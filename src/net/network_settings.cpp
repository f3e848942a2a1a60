#include "net/network_settings.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <algorithm>
#include <mutex>
#include <optional>

#include "data/atomic_file.h"
#include "net/active_settings.h"

namespace wxp::net {
namespace {

std::mutex g_mutex;
// Made on first use rather than at start-up, so that a process that never sets settings
// still gets a share of its own.
std::shared_ptr<const detail::ActiveSettings> g_current;

void AddShare(detail::ActiveSettings& settings) {
    std::vector<X509*> extraCas;
    for (const auto& cert : settings.extraCas) {
        extraCas.push_back(cert.get());
    }
    settings.share = std::make_unique<detail::TransportShare>(extraCas);
}

// Appends every certificate found in `pem`; returns how many were found.
size_t ParseCertificates(const std::string& pem,
                         std::vector<std::unique_ptr<X509, detail::X509Free>>& out) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (bio == nullptr) {
        return 0;
    }
    size_t found = 0;
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        out.emplace_back(cert);
        ++found;
    }
    BIO_free(bio);
    // The loop ends on "no more PEM blocks", which OpenSSL records as an error.
    ERR_clear_error();
    return found;
}

}  // namespace

bool SetNetworkSettings(const NetworkSettings& settings) {
    auto next = std::make_shared<detail::ActiveSettings>();
    next->proxy = settings.proxy;
    next->setupLimitMs = std::max(settings.setupLimitMs, 0);
    next->stallLimitMs = std::max(settings.stallLimitMs, 0);
    if (!settings.extraCaFile.empty()) {
        const std::optional<std::string> pem = ReadWholeFile(settings.extraCaFile, kSmallFileLimit);
        if (!pem || ParseCertificates(*pem, next->extraCas) == 0) {
            return false;
        }
    }
    if (!settings.extraCaPem.empty() &&
        ParseCertificates(settings.extraCaPem, next->extraCas) == 0) {
        return false;
    }
    AddShare(*next);
    std::lock_guard lock(g_mutex);
    g_current = std::move(next);
    return true;
}

namespace detail {
std::shared_ptr<const ActiveSettings> CurrentSettings() {
    std::lock_guard lock(g_mutex);
    if (!g_current) {
        auto defaults = std::make_shared<ActiveSettings>();
        const NetworkSettings unset;
        defaults->setupLimitMs = unset.setupLimitMs;
        defaults->stallLimitMs = unset.stallLimitMs;
        AddShare(*defaults);
        g_current = std::move(defaults);
    }
    return g_current;
}
}  // namespace detail

}  // namespace wxp::net
