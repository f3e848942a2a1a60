#include "net/transfers.h"

#include <atomic>
#include <mutex>
#include <unordered_set>

#include "net/thread_transport.h"
#include "net/transfer_registry.h"

namespace wxp::net {
namespace {

std::atomic<bool> g_allowed{true};
std::mutex g_mutex;
std::unordered_set<CURLM*> g_active;

}  // namespace

void AbortAllTransfers() {
    g_allowed.store(false);
    {
        // Under the same lock as registration: an exchange either registered before this
        // point and is woken here, or registers later and sees the flag already cleared.
        std::lock_guard lock(g_mutex);
        for (CURLM* multi : g_active) {
            curl_multi_wakeup(multi);
        }
    }
    CloseIdleConnections();
}

void CloseIdleConnections() {
    detail::CloseIdleConnections();
}

void AllowTransfers() {
    g_allowed.store(true);
}

bool TransfersAllowed() {
    return g_allowed.load();
}

namespace detail {

bool RegisterTransfer(CURLM* multi) {
    std::lock_guard lock(g_mutex);
    if (!g_allowed.load()) {
        return false;
    }
    g_active.insert(multi);
    return true;
}

void UnregisterTransfer(CURLM* multi) {
    std::lock_guard lock(g_mutex);
    g_active.erase(multi);
}

}  // namespace detail
}  // namespace wxp::net
