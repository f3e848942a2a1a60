#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "domain/contacts.h"
#include "headless_world.h"
#include "marketing/broadcast_events.h"
#include "marketing/marketing_store.h"

namespace wxp::program {
namespace {

using namespace testing;

// What the group broadcast did, in order: each send with its outcome, and each phase it showed.
class BroadcastLog final : public marketing::BroadcastListener {
  public:
    explicit BroadcastLog(sim::Service& service) : service_(service) {}

    void OnBroadcastSend(const marketing::BroadcastSend& event) override {
        std::lock_guard lock(mutex_);
        sends_.emplace_back(event.userName, event.result.outcome);
        // The phone signs out right after the round's first send: the next one is cut short.
        if (event.result.Ok() && !signedOut_) {
            signedOut_ = true;
            service_.SignOut();
        }
    }
    void OnBroadcastProgress(const marketing::BroadcastProgress& event) override {
        std::lock_guard lock(mutex_);
        if (phases_.empty() || phases_.back() != event.phase) phases_.push_back(event.phase);
    }

    std::vector<std::pair<std::string, wechat::Outcome>> Sends() const {
        std::lock_guard lock(mutex_);
        return sends_;
    }
    std::vector<marketing::BroadcastPhase> Phases() const {
        std::lock_guard lock(mutex_);
        return phases_;
    }

  private:
    sim::Service& service_;
    mutable std::mutex mutex_;
    bool signedOut_ = false;
    std::vector<std::pair<std::string, wechat::Outcome>> sends_;
    std::vector<marketing::BroadcastPhase> phases_;
};

std::size_t CountOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// A sign-out in the middle of a round, and a contact list that is slow at the next login: the
// broadcast holds (showing that it waits for the list) instead of walking the empty list and
// counting rounds, and the send the sign-out cut short is the first to go once the login is
// complete. Answering, which the sign-out stopped, runs again, with the same line as after a
// restart.
TEST(SignOutResumeTest, InterruptedSendGoesFirstAfterTheNextCompletedLogin) {
    HeadlessWorld world(
        "[marketing]\nGroupBroadcast=true\nGroupTargets=*\nGroupInterval=30\nGroupCycles=1\n");
    world.SeedStore({},
                    {{domain::BroadcastList::Group, "甲"}, {domain::BroadcastList::Group, "乙"}});
    world.Restart(
        "[marketing]\nGroupBroadcast=true\nGroupTargets=*\nGroupInterval=30\n"
        "GroupCycles=1\n");
    BroadcastLog log(*world.service);
    // The second send of the round meets the sign-out at the service.
    world.service->InjectFault(sim::Endpoint::SendMsg,
                               {.kind = sim::FaultKind::Ret, .ret = 1101, .times = 1, .skip = 1});
    world.program->BroadcastEventsOf(marketing::BroadcastList::Group).Attach(log);
    world.Run();
    world.SignIn();
    world.program->StartAutoReply();

    ASSERT_TRUE(world.OutputHas("退出微信，如果需要请重新登录！\n"));
    const std::size_t groups = world.window->model.groups.Count();
    ASSERT_GE(groups, 2u);
    const std::string firstUuid = world.service->CurrentUuid();
    world.service->SetContactListDelay(800ms);
    ASSERT_TRUE(Eventually([&] { return world.service->CurrentUuid() != firstUuid; }));
    world.SignIn(1);
    ASSERT_TRUE(world.OutputHas("群群发已经完成！\n"));
    world.program->BroadcastEventsOf(marketing::BroadcastList::Group).Detach(log);

    // Every group got its text once, in the list's order: the one the sign-out cut short (or
    // that was next) went first after the login, none was skipped and none came twice.
    std::vector<std::string> delivered;
    for (const auto& [user, outcome] : log.Sends())
        if (outcome == wechat::Outcome::Done) delivered.push_back(user);
    std::vector<std::string> rows;
    const domain::ContactList& list = world.window->model.groups;
    for (std::size_t row = 0; row < list.Count(); ++row) rows.push_back(list.At(row)->userName);
    EXPECT_EQ(delivered, rows);
    EXPECT_GE(world.service->RequestsTo("webwxsendmsg").size(), groups + 1)
        << "the second send met the sign-out";

    // While the list was loading the broadcast said so, and it finished only after the load.
    const auto phases = log.Phases();
    EXPECT_NE(std::find(phases.begin(), phases.end(), marketing::BroadcastPhase::WaitingForList),
              phases.end());
    const std::string output = world.Output();
    EXPECT_EQ(CountOf(output, "加载完成！"), 2u);
    EXPECT_GT(output.find("群群发已经完成！"), output.rfind("加载完成！"));
    EXPECT_EQ(CountOf(output, "群群发已经完成！"), 1u);

    // Answering runs again, said as after a restart.
    EXPECT_EQ(CountOf(output, "已恢复上次的运行状态"), 1u);
    EXPECT_GT(output.find("已恢复上次的运行状态"), output.rfind("退出微信"));
    ASSERT_TRUE(Eventually([&] {
        return world.window->model.running.Answering() == domain::AnsweringState::Running;
    }));
    EXPECT_FALSE(world.window->startButtonEnabled.Get());
}

}  // namespace
}  // namespace wxp::program
