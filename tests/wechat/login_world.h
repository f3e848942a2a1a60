#pragma once

// What the login tests share: the service answers login polls at once (408 when nothing
// happened), and the clock holds each wait until the test lets it end, so the test sees every
// wait begin and phone actions land between two polls, never during one.

#include <string>

#include "support/eventually.h"
#include "support/wechat_world.h"

namespace wxp::wechat::testing {

using test::Eventually;

struct LoginWorld : test::WeChatWorld {
    explicit LoginWorld(const std::string& extraCaPem = {})
        : WeChatWorld({.clock = test::GateClock::Mode::Gated, .extraCaPem = extraCaPem}) {}
};

}  // namespace wxp::wechat::testing
