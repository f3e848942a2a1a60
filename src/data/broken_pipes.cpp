/*
 * Sets SIGPIPE to ignored, so writes to closed sockets fail with EPIPE.
 */
#include "data/broken_pipes.h"

#include <csignal>

namespace wxp {

void IgnoreBrokenPipes() {
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace wxp
