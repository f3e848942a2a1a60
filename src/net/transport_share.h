#pragma once

// Internal to net/: what the exchanges of one set of network settings share across threads.

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

namespace wxp::net::detail {

// curl's share of DNS answers and TLS sessions, and one trust store: the system's authorities
// plus the extra ones, read from disk once instead of for every connection (reading and
// decoding the system bundle costs tens of milliseconds of CPU).
//
// Connections themselves are not shared here: curl does not support handing one connection
// cache to several threads at once. Each thread keeps its own (see thread_transport.h).
class TransportShare {
  public:
    // `extraCas` must outlive this object (both belong to the same settings).
    explicit TransportShare(const std::vector<X509*>& extraCas);
    ~TransportShare();
    TransportShare(const TransportShare&) = delete;
    TransportShare& operator=(const TransportShare&) = delete;

    // nullptr when curl could not make its share; exchanges then run without one.
    CURLSH* Share() const { return share_; }

    // Puts the shared trust store into a connection's TLS context. Returns false when the
    // store could not be built; the context then keeps what it had.
    bool InstallTrustStore(SSL_CTX* context) const;

    // How many times the store was read from disk (once, after the first TLS connection).
    int TrustStoreLoads() const;

  private:
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
    static void Unlock(CURL*, curl_lock_data data, void* self);

    std::vector<X509*> extraCas_;
    CURLSH* share_ = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
    mutable std::once_flag storeOnce_;
    mutable X509_STORE* store_ = nullptr;
    mutable std::atomic<int> loads_{0};
};

}  // namespace wxp::net::detail
