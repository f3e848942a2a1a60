#pragma once

// A test fixture: the service with short long polls, and a browser-like session signed in to it.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "sim/service.h"
#include "sim_session.h"

namespace wxp::sim::test {

class SignedInSimTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ServiceOptions o;
        o.loginPollHold = std::chrono::milliseconds(50);
        o.syncCheckHold = std::chrono::milliseconds(50);
        service = std::make_unique<Service>(o);
        ASSERT_TRUE(service->Start());
        s = std::make_unique<SimSession>(*service);
        ASSERT_TRUE(s->Login());
    }

    std::unique_ptr<Service> service;
    std::unique_ptr<SimSession> s;
};

}  // namespace wxp::sim::test
