#pragma once

#include <chrono>
#include <functional>

namespace wxp::test {

// Real-time polling for a condition that a worker or the service brings about. False when it
// did not hold within `timeout`.
bool Eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace wxp::test
