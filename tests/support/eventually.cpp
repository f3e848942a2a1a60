/*
 * Checks the condition first, then again every millisecond until it holds or the timeout has
 * passed, so even a zero timeout checks once.
 */
#include "support/eventually.h"

#include <thread>

namespace wxp::test {

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace wxp::test
