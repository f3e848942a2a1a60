#include "net/transport_share.h"

#include <openssl/err.h>
#include <openssl/x509_vfy.h>

namespace wxp::net::detail {
namespace {

// The authorities curl itself would load: its built-in bundle file and directory, or
// OpenSSL's defaults when curl was built without either.
X509_STORE* LoadSystemStore() {
    X509_STORE* store = X509_STORE_new();
    if (store == nullptr) {
        return nullptr;
    }
    bool loaded = false;
    if (CURL* probe = curl_easy_init()) {
        char* file = nullptr;
        char* directory = nullptr;
        curl_easy_getinfo(probe, CURLINFO_CAINFO, &file);
        curl_easy_getinfo(probe, CURLINFO_CAPATH, &directory);
        if (file != nullptr && X509_STORE_load_file(store, file) == 1) {
            loaded = true;
        }
        if (directory != nullptr && X509_STORE_load_path(store, directory) == 1) {
            loaded = true;
        }
        curl_easy_cleanup(probe);
    }
    if (!loaded) {
        X509_STORE_set_default_paths(store);
    }
    // As curl sets up its own stores: an intermediate authority in the store is trusted as
    // an anchor, and trusted certificates are preferred over ones the server sends.
    X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN | X509_V_FLAG_TRUSTED_FIRST);
    return store;
}

}  // namespace

TransportShare::TransportShare(const std::vector<X509*>& extraCas) : extraCas_(extraCas) {
    share_ = curl_share_init();
    if (share_ == nullptr) {
        return;
    }
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &TransportShare::Lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &TransportShare::Unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

TransportShare::~TransportShare() {
    if (share_ != nullptr) {
        curl_share_cleanup(share_);
    }
    if (store_ != nullptr) {
        X509_STORE_free(store_);
    }
}

bool TransportShare::InstallTrustStore(SSL_CTX* context) const {
    std::call_once(storeOnce_, [this] {
        store_ = LoadSystemStore();
        if (store_ != nullptr) {
            for (X509* cert : extraCas_) {
                // A certificate the system store already holds is no error worth keeping.
                X509_STORE_add_cert(store_, cert);
            }
        }
        ERR_clear_error();
        ++loads_;
    });
    if (store_ == nullptr) {
        return false;
    }
    SSL_CTX_set1_cert_store(context, store_);
    return true;
}

int TransportShare::TrustStoreLoads() const {
    return loads_.load();
}

void TransportShare::Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<TransportShare*>(self)->locks_[data].lock();
}

void TransportShare::Unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<TransportShare*>(self)->locks_[data].unlock();
}

}  // namespace wxp::net::detail
