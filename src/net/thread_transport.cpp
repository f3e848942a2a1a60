#include "net/thread_transport.h"

#include <cstdio>
#include <mutex>
#include <unordered_set>

namespace wxp::net::detail {
namespace {

// The hosts one thread talks to: login, QR image, web, push and file hosts, and a proxy.
constexpr long kMaxConnectionsPerThread = 8;

// Every thread's handles, so that a shutdown can close the connections they keep.
std::mutex g_mutex;
std::unordered_set<ThreadTransport*> g_transports;

// A multi handle for one thread's exchanges, which run one at a time. At most one connection
// per host: a POST, which always goes out on a fresh connection, then closes the connection
// it did not use instead of leaving it idle beside its own. Every connection kept holds a
// thread or a slot of the server's until its keep-alive time runs out.
CURLM* NewMulti() {
    CURLM* multi = curl_multi_init();
    if (multi != nullptr) {
        curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, kMaxConnectionsPerThread);
        curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, 1L);
    }
    return multi;
}

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool Make(ThreadTransport& transport, const std::shared_ptr<const ActiveSettings>& settings) {
    InitCurlOnce();
    transport.easy = curl_easy_init();
    transport.multi = transport.easy != nullptr ? NewMulti() : nullptr;
    if (transport.easy == nullptr || transport.multi == nullptr) {
        static std::once_flag reported;
        std::call_once(reported, [] {
            std::fputs("wxpilot: the HTTP transfer handle could not be created\n", stderr);
        });
        if (transport.easy != nullptr) {
            curl_easy_cleanup(transport.easy);
            transport.easy = nullptr;
        }
        return false;
    }
    transport.settings = settings;
    std::lock_guard lock(g_mutex);
    g_transports.insert(&transport);
    return true;
}

}  // namespace

ThreadTransport::~ThreadTransport() {
    {
        std::lock_guard lock(g_mutex);
        g_transports.erase(this);
    }
    // The easy handle is outside the multi handle between exchanges; the multi handle closes
    // the kept connections. `settings` (and its share) goes last, after both handles.
    if (multi != nullptr) {
        curl_multi_cleanup(multi);
    }
    if (easy != nullptr) {
        curl_easy_cleanup(easy);
    }
}

ThreadTransport* TransportFor(const std::shared_ptr<const ActiveSettings>& settings) {
    thread_local std::unique_ptr<ThreadTransport> current;
    if (current && current->settings == settings) {
        return current.get();
    }
    current.reset();
    auto fresh = std::make_unique<ThreadTransport>();
    if (!Make(*fresh, settings)) {
        return nullptr;
    }
    current = std::move(fresh);
    return current.get();
}

void CloseIdleConnections(std::optional<std::uint64_t> gate) {
    std::lock_guard lock(g_mutex);
    for (ThreadTransport* transport : g_transports) {
        std::unique_lock idle(transport->inUse, std::try_to_lock);
        if (!idle.owns_lock()) {
            continue;  // in an exchange: an abort ends it, and curl closes what it cut short
        }
        if (gate && transport->lastGate != *gate) {
            continue;
        }
        // A multi handle without connections in place of the old one; the easy handle is
        // outside it between exchanges.
        if (CURLM* fresh = NewMulti()) {
            curl_multi_cleanup(transport->multi);
            transport->multi = fresh;
        }
    }
}

}  // namespace wxp::net::detail
