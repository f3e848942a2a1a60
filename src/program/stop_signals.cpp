/*
 * The constructor makes a non-blocking, close-on-exec pipe, publishes its write end in an atomic
 * global for the handler, and installs one handler for both stop signals while saving the previous
 * handling in gEarlier. The destructor puts that handling back before closing both ends. Drain
 * empties the read end after a wake-up.
 */
#include "program/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <iterator>

namespace wxp::program {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM};

// Holds -1 while no pipe exists, so a signal arriving at that time writes nothing.
std::atomic<int> gWriteFd{-1};
// Indexed like kStopSignals.
struct sigaction gEarlier[2];

extern "C" void OnStopSignal(int) {
    // write may change errno, so the value is restored for the code the signal interrupted.
    const int savedErrno = errno;
    const int fd = gWriteFd.load(std::memory_order_relaxed);
    if (fd >= 0 && write(fd, "s", 1) < 0) {
        // A full pipe already holds a stop: the byte lost here changes nothing.
    }
    errno = savedErrno;
}

}  // namespace

StopSignalPipe::StopSignalPipe() {
    int fds[2];
    // If the pipe cannot be made, no handler is installed and installed_ stays false.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    readFd_ = fds[0];
    writeFd_ = fds[1];
    // Published before the handler is installed, so a signal arriving in between already finds the
    // descriptor.
    gWriteFd.store(writeFd_);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted calls of other threads go on as if nothing happened.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
        sigaction(kStopSignals[i], &action, &gEarlier[i]);
    installed_ = true;
}

StopSignalPipe::~StopSignalPipe() {
    if (installed_) {
        for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
            sigaction(kStopSignals[i], &gEarlier[i], nullptr);
    }
    gWriteFd.store(-1);
    if (readFd_ >= 0) close(readFd_);
    if (writeFd_ >= 0) close(writeFd_);
}

void StopSignalPipe::Drain() {
    char buffer[64];
    // The read end is non-blocking, so once the pipe is empty read returns -1 and the loop ends.
    while (read(readFd_, buffer, sizeof buffer) > 0) {
    }
}

}  // namespace wxp::program
