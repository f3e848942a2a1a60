#pragma once

namespace wxp::net {

// Shutdown of the network side. AbortAllTransfers ends every exchange in progress within
// milliseconds (it fails like a broken connection: empty results) and makes every later send
// fail at once, so the program can exit while a worker waits in a 30-second exchange.
// AllowTransfers lifts that again (tests, or a front end that restarts its workers).
// AbortAllTransfers also closes the connections that threads keep open between exchanges.
void AbortAllTransfers();
void AllowTransfers();
bool TransfersAllowed();

// Closes the connections kept open for reuse by every thread not in an exchange right now
// (a server that is about to stop then need not wait for them to time out). Later exchanges
// open new ones.
void CloseIdleConnections();

}  // namespace wxp::net
