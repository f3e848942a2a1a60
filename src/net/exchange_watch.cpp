/*
 * Keeps a process-wide list of exchange watchers and calls each one after every exchange.
 * WatchExchanges stores a heap copy under the exclusive lock and returns a handle whose deleter
 * removes and deletes it. Notification walks the list under the shared lock, and g_count lets it
 * skip the lock while the list is empty.
 */
#include "net/exchange_watch.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace wxp::net {
namespace {

std::shared_mutex g_mutex;
std::vector<ExchangeWatcher*> g_watchers;
// Spares every exchange the lock while nobody watches, which is the usual case.
std::atomic<std::size_t> g_count{0};

}  // namespace

std::shared_ptr<void> WatchExchanges(ExchangeWatcher watcher) {
    auto* owned = new ExchangeWatcher(std::move(watcher));
    {
        std::unique_lock lock(g_mutex);
        g_watchers.push_back(owned);
        g_count = g_watchers.size();
    }
    // The deleter's exclusive lock waits out any notification holding the shared lock, so the
    // watcher is never destroyed mid-call.
    return std::shared_ptr<void>(owned, [](void* pointer) {
        auto* entry = static_cast<ExchangeWatcher*>(pointer);
        {
            std::unique_lock lock(g_mutex);
            g_watchers.erase(std::remove(g_watchers.begin(), g_watchers.end(), entry),
                             g_watchers.end());
            g_count = g_watchers.size();
        }
        delete entry;
    });
}

namespace detail {

void NotifyExchangeWatchers(const FinishedExchange& exchange) {
    // Read without the lock, so a watcher added while this check runs may miss this exchange.
    if (g_count.load() == 0) {
        return;
    }
    std::shared_lock lock(g_mutex);
    for (ExchangeWatcher* watcher : g_watchers) {
        (*watcher)(exchange);
    }
}

}  // namespace detail
}  // namespace wxp::net
