#pragma once

namespace wxp {

// A write to a connection the peer has already closed raises SIGPIPE, whose default action
// ends the process. Every executable that serves or sends over sockets (the program, the
// simulated service, benchmarks and test runners) calls this first thing in main(): the write
// then fails with EPIPE, which the socket code handles as a dropped connection. A library never
// changes the process's signal dispositions by itself.
void IgnoreBrokenPipes();

}  // namespace wxp
