#pragma once

// Internal to net/: how an exchange enters and leaves its gate.

#include <curl/curl.h>

#include <cstdint>

#include "net/transfer_gate.h"

namespace wxp::net::detail {

struct GateAccess {
    // Registers `multi` for Abort's wake-up. False (and nothing registered) when the gate is
    // shut; the caller must then not start the exchange.
    static bool Enter(TransferGate& gate, CURLM* multi);
    static void Leave(TransferGate& gate, CURLM* multi);
    static std::uint64_t Id(const TransferGate& gate) { return gate.id_; }
};

}  // namespace wxp::net::detail
