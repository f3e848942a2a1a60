#pragma once
// The metrics port's front door: accepts connections and collects each one's request head on a
// single thread, so that a client that connects and says nothing, sends a byte now and then or
// sends an endless head holds no worker and no more than a few kilobytes. Only a connection
// whose head is complete is handed on; the rest are closed when their time is up, and the
// oldest waiting one makes room when too many are open.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace wxp::program {

struct GateLimits {
    std::chrono::milliseconds headTime{3000};  // from accept to the head's blank line
    std::size_t headBytes = 8192;              // request line and headers together
    std::size_t openConnections = 256;         // waiting for a head plus handed on, at once
};

class ConnectionGate {
  public:
    // `dispatch` gets a connection whose head is complete: the socket (blocking, now the
    // receiver's to close, then to call `Release`) and the bytes read so far (the head, and
    // whatever followed it in the same reads).
    using Dispatch = std::function<void(int socket, std::string head)>;

    // Serves `listenSocket` (bound and listening; still the caller's to close) from Start on.
    ConnectionGate(int listenSocket, GateLimits limits, Dispatch dispatch);
    // Stops: the thread ends and every connection still waiting is closed.
    ~ConnectionGate();
    ConnectionGate(const ConnectionGate&) = delete;
    ConnectionGate& operator=(const ConnectionGate&) = delete;

    // False when the gate's thread or wake-up descriptor cannot be had.
    bool Start();
    void Stop();
    // A handed-on connection was closed: it no longer counts against the limit.
    void Release();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace wxp::program
