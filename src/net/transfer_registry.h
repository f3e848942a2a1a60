#pragma once

// Internal to net/: the exchanges in progress, so that AbortAllTransfers can wake each one
// out of its wait instead of letting it notice the abort up to a poll interval later.

#include <curl/curl.h>

namespace wxp::net::detail {

// Registers `multi` for wake-ups. Returns false (and registers nothing) when transfers are
// refused; the caller must then not start the exchange.
bool RegisterTransfer(CURLM* multi);
void UnregisterTransfer(CURLM* multi);

}  // namespace wxp::net::detail
