#pragma once

// Internal to net/: the curl handles of one thread, kept from one exchange to the next.

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "net/active_settings.h"

namespace wxp::net::detail {

// An easy and a multi handle that the calling thread's exchanges use one after another. The
// multi handle holds the thread's open connections, so a thread that talks to the same host
// again (the sync loop, every second) reuses its connection instead of a new TCP connection
// and TLS handshake each time. Threads never share these handles; the thread's exit closes
// its connections.
struct ThreadTransport {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    std::shared_ptr<const ActiveSettings> settings;
    // Held by the owning thread for the length of an exchange; CloseIdleConnections touches
    // only handles it can take this for.
    std::mutex inUse;
    // The gate of the thread's last exchange (its id), written under inUse.
    std::uint64_t lastGate = 0;

    ThreadTransport() = default;
    ~ThreadTransport();
    ThreadTransport(const ThreadTransport&) = delete;
    ThreadTransport& operator=(const ThreadTransport&) = delete;
};

// The calling thread's handles for exchanges under `settings`. They are made anew, closing
// the connections of the old ones, when the thread last used other settings: connections and
// TLS sessions set up under a trust that has since changed are not reused. nullptr when curl
// cannot make them.
ThreadTransport* TransportFor(const std::shared_ptr<const ActiveSettings>& settings);

// Closes the kept connections of every thread that is not in an exchange right now; with
// `gate`, only of those whose last exchange went through that gate.
void CloseIdleConnections(std::optional<std::uint64_t> gate = std::nullopt);

}  // namespace wxp::net::detail
