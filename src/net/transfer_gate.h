#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_set>

namespace wxp::net {

namespace detail {
struct GateAccess;
}

// The stop switch of the exchanges one owner makes (a program's session and its workers).
// Every HttpRequest is made under a gate. Abort ends each exchange in progress under this gate
// within milliseconds (it fails like a broken connection: empty results, failure Aborted),
// makes every later one fail at once, and closes the connections kept between exchanges by the
// threads whose last exchange went through this gate, so the owner can shut down while a worker
// waits in a 30-second long poll. Exchanges under other gates go on: two programs in one
// process stop independently. An aborted gate stays shut; an owner that starts again makes a
// new one.
//
// Every request made under the gate must be gone before the gate is destroyed.
class TransferGate {
  public:
    TransferGate();
    ~TransferGate();
    TransferGate(const TransferGate&) = delete;
    TransferGate& operator=(const TransferGate&) = delete;

    void Abort();
    bool Allowed() const { return allowed_.load(); }

  private:
    friend struct detail::GateAccess;

    std::atomic<bool> allowed_{true};
    // Tells the threads' kept connections apart by the gate they last served, without keeping
    // a pointer to a gate that may be gone.
    const std::uint64_t id_;
    std::mutex mutex_;
    // The curl multi handles of the exchanges in progress, woken by Abort.
    std::unordered_set<void*> active_;
};

// Closes the connections kept open for reuse by every thread of the process that is not in an
// exchange right now (a test server that is about to stop then need not wait for them to time
// out). Later exchanges open new ones.
void CloseIdleConnections();

}  // namespace wxp::net
