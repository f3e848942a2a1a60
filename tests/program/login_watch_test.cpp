// The program's one thread that acts on completed logins.

#include "program/login_watch.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "support/eventually.h"
#include "wechat/web_session.h"

namespace wxp::program {
namespace {

using test::Eventually;

void Complete(wechat::WebSession& session) {
    session.Events().ForEach([](wechat::SessionListener& l) { l.OnLoginCompleted({}); });
}

// Completions that pile up while the work of an earlier one runs are acted on once, with the
// newest count; one overtaken by a newer login (a sign-out right after it) is passed over; after
// Stop nothing is called.
TEST(LoginWatch, ActsOnceOnPiledUpLoginsAndPassesOverOvertakenOnes) {
    wechat::WebSession session;
    LoginWatch watch(session);
    watch.Start();
    std::mutex mutex;
    std::condition_variable released;
    bool holding = true;
    std::vector<std::uint64_t> calls;
    AfterLoginCall call(watch, [&](std::uint64_t login) {
        std::unique_lock lock(mutex);
        calls.push_back(login);
        released.wait(lock, [&] { return !holding; });
    });
    const auto calledWith = [&] {
        std::lock_guard lock(mutex);
        return calls;
    };

    Complete(session);
    ASSERT_TRUE(Eventually([&] { return calledWith().size() == 1; }));
    Complete(session);
    Complete(session);
    {
        std::lock_guard lock(mutex);
        holding = false;
    }
    released.notify_all();
    ASSERT_TRUE(Eventually([&] { return watch.Handled() == 3; }));
    EXPECT_EQ(calledWith(), (std::vector<std::uint64_t>{1, 3}));

    session.LoginInProgress = true;
    Complete(session);
    ASSERT_TRUE(Eventually([&] { return watch.Handled() == 4; }));
    EXPECT_EQ(calledWith().size(), 2u);

    session.LoginInProgress = false;
    watch.Stop();
    Complete(session);
    EXPECT_EQ(watch.Handled(), 4u);
    EXPECT_EQ(calledWith().size(), 2u);
}

}  // namespace
}  // namespace wxp::program
