#pragma once

#include <memory>
#include <string>

#include "sim/service.h"

namespace wxp::test {

// The simulated service, started on loopback; a service that cannot start fails the test.
std::unique_ptr<sim::Service> StartService(sim::ServiceOptions options = {});

// Options under which login polls and sync checks answer at once ("nothing yet") unless a test
// holds them, so no exchange waits for real time.
sim::ServiceOptions QuickPolls(sim::Account account = sim::SampleAccount());

// Makes every later HttpRequest of the process trust the service's throw-away CA (and
// `extraCaPem`, when given).
bool TrustService(const sim::Service& service, const std::string& extraCaPem = {});

}  // namespace wxp::test
