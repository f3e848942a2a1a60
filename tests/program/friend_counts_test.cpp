// The per-friend daily limit across a restart: the program reads today's friend broadcast sends
// back from the history at its start, counting those that reached the service.

#include <chrono>
#include <string>

#include "headless_world.h"
#include "marketing/broadcast_policy.h"
#include "marketing/history_db.h"
#include "wechat/outcome.h"

namespace wxp::program::testing {
namespace {

using namespace std::chrono_literals;
using domain::BroadcastList;
using wechat::Outcome;

void KeepSend(const std::filesystem::path& dir, BroadcastList list, const std::string& target,
              Outcome outcome, std::chrono::system_clock::time_point when) {
    marketing::HistoryDb db;
    ASSERT_TRUE(db.OpenForWriting(dir / std::string(marketing::kHistoryFileName)));
    const auto ms = [](std::chrono::system_clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    };
    std::optional<std::int64_t> run = db.BeginRun(ms(when));
    ASSERT_TRUE(run.has_value());
    marketing::SendWrite send;
    send.timeMs = ms(when);
    send.list = list;
    send.target = target;
    send.content = "早上好";
    send.outcome = std::string(wechat::OutcomeName(outcome));
    ASSERT_TRUE(db.Apply({send}, *run));
}

// Only what reached the service counts (a reply of any kind, or none at all: it may have been
// taken); what it never took (1205, a signed-out session, a local fault), yesterday's sends and
// a group's do not.
TEST(FriendCountsAtStart, TodaysSendsThatReachedTheServiceCount) {
    const struct {
        const char* name;
        BroadcastList list;
        Outcome outcome;
        std::chrono::hours ago;
        int counted;
    } cases[] = {
        {"ok", BroadcastList::Friend, Outcome::Done, 0h, 1},
        {"refused", BroadcastList::Friend, Outcome::Refused, 0h, 1},
        {"no reply", BroadcastList::Friend, Outcome::Transport, 0h, 1},
        {"a broken reply", BroadcastList::Friend, Outcome::BrokenReply, 0h, 1},
        {"1205", BroadcastList::Friend, Outcome::RateLimited, 0h, 0},
        {"signed out", BroadcastList::Friend, Outcome::SignedOut, 0h, 0},
        {"a local fault", BroadcastList::Friend, Outcome::LocalFault, 0h, 0},
        {"yesterday's", BroadcastList::Friend, Outcome::Done, 24h, 0},
        {"a group's", BroadcastList::Group, Outcome::Done, 0h, 0},
    };
    const std::string tom(sim::sample::kFriendTom);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessWorld world;
        KeepSend(world.dir.Path(), c.list, tom, c.outcome, world.clock.Now() - c.ago);
        world.Run();
        // The counts are read before the login starts.
        ASSERT_TRUE(world.OutputHas("\nqr\t")) << world.Output();
        EXPECT_EQ(world.program->Policy().FriendCounts().Count(tom, world.clock.Now()), c.counted);
    }
}

}  // namespace
}  // namespace wxp::program::testing
