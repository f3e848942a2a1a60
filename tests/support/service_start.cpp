/*
 * Helpers that start the simulated service for a test, build options whose polls answer at once,
 * and put the service's CA into the process's network settings.
 */
#include "support/service_start.h"

#include <gtest/gtest.h>

#include <chrono>
#include <utility>

#include "net/network_settings.h"

namespace wxp::test {

std::unique_ptr<sim::Service> StartService(sim::ServiceOptions options) {
    auto service = std::make_unique<sim::Service>(std::move(options));
    // A failed start is only an EXPECT, so the test goes on with the service that did not start.
    EXPECT_TRUE(service->Start());
    return service;
}

sim::ServiceOptions QuickPolls(sim::Account account) {
    sim::ServiceOptions options;
    options.account = std::move(account);
    options.loginPollHold = std::chrono::milliseconds(0);
    options.syncCheckHold = std::chrono::milliseconds(0);
    return options;
}

bool TrustService(const sim::Service& service, const std::string& extraCaPem) {
    // The two PEM texts are joined into one; the CA file and proxy settings are cleared.
    return net::SetNetworkSettings(
        {.extraCaFile = {}, .extraCaPem = service.CaPem() + extraCaPem, .proxy = {}});
}

}  // namespace wxp::test
