#pragma once

namespace wxp::net {

// Shutdown of the network side. AbortAllTransfers ends every exchange in progress within
// milliseconds (it fails like a broken connection: empty results) and makes every later send
// fail at once, so the program can exit while a worker waits in a 30-second exchange.
// AllowTransfers lifts that again (tests, or a front end that restarts its workers).
void AbortAllTransfers();
void AllowTransfers();
bool TransfersAllowed();

}  // namespace wxp::net
