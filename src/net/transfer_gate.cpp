#include "net/transfer_gate.h"

#include "net/gate_access.h"
#include "net/thread_transport.h"

namespace wxp::net {
namespace {

std::uint64_t NextGateId() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

}  // namespace

TransferGate::TransferGate() : id_(NextGateId()) {}

TransferGate::~TransferGate() = default;

void TransferGate::Abort() {
    allowed_.store(false);
    {
        // Under the same lock as Enter: an exchange either entered before this point and is
        // woken here, or enters later and sees the gate already shut.
        std::lock_guard lock(mutex_);
        for (void* multi : active_) {
            curl_multi_wakeup(static_cast<CURLM*>(multi));
        }
    }
    detail::CloseIdleConnections(id_);
}

void CloseIdleConnections() {
    detail::CloseIdleConnections();
}

namespace detail {

bool GateAccess::Enter(TransferGate& gate, CURLM* multi) {
    std::lock_guard lock(gate.mutex_);
    if (!gate.allowed_.load()) {
        return false;
    }
    gate.active_.insert(multi);
    return true;
}

void GateAccess::Leave(TransferGate& gate, CURLM* multi) {
    std::lock_guard lock(gate.mutex_);
    gate.active_.erase(multi);
}

}  // namespace detail
}  // namespace wxp::net
