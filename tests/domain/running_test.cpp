/*
 * Tests Running, which holds each work's on/off, the answering state and the session state and
 * tells listeners only of changes, and BroadcastRun, which holds a run's position for one
 * broadcast list. Recorder reads Running back inside each call to show the change is made before
 * it is told.
 */
#include "domain/running.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domain/broadcast_run.h"
#include "domain/model.h"

namespace wxp::domain {
namespace {

using Lines = std::vector<std::string>;

class Recorder final : public RunningListener {
  public:
    explicit Recorder(const Running& running) : running_(running) {}
    void OnWorkChanged(Work work, bool on) override {
        // Read back inside the call: the change is made before it is told.
        lines.push_back("work " + std::to_string(static_cast<int>(work)) + (on ? " on" : " off") +
                        (running_.IsOn(work) == on ? "" : " stale"));
    }
    void OnAnsweringChanged(AnsweringState state) override {
        lines.push_back("answering " + std::to_string(static_cast<int>(state)));
    }
    void OnSessionChanged(SessionState state) override {
        lines.push_back("session " + std::to_string(static_cast<int>(state)));
    }
    Lines lines;

  private:
    const Running& running_;
};

// Each work's on/off is a fact of its own; a sign-out holds answering (still on) and the
// broadcasts (untouched), and only changes are told.
TEST(RunningTest, EachWorkIsOnOrOffOnItsOwnAndOnlyChangesAreTold) {
    Running running;
    Recorder recorder(running);
    running.Listeners().Attach(recorder);
    running.Set(Work::GroupBroadcast, true);
    // Setting the same value twice is told once.
    running.Set(Work::GroupBroadcast, true);
    running.SetSession(SessionState::Resuming);
    running.SetSession(SessionState::SignedIn);
    running.SetSession(SessionState::SignedIn);
    running.Set(Work::Answering, true);
    EXPECT_TRUE(running.HoldAnswering());
    // The test expects a second hold to return false.
    EXPECT_FALSE(running.HoldAnswering());
    running.SetSession(SessionState::SignedOut);
    running.SetAnswering(AnsweringState::Running);
    running.Set(Work::FriendBroadcast, false);
    running.Set(Work::GroupBroadcast, false);
    running.SetAnswering(AnsweringState::Off);
    running.Listeners().Detach(recorder);

    EXPECT_EQ(recorder.lines, (Lines{"work 1 on", "session 1", "session 2", "work 0 on",
                                     "answering 1", "answering 2", "session 0", "answering 1",
                                     "work 1 off", "work 0 off", "answering 0"}));
    EXPECT_FALSE(running.IsOn(Work::Answering));
    EXPECT_FALSE(running.IsOn(Work::GroupBroadcast));
    EXPECT_EQ(running.Session(), SessionState::SignedOut);
}

class RunRecorder final : public RunListener {
  public:
    void OnRunMoved(BroadcastList list, const RunPosition& position) override {
        moves.push_back({list, position});
    }
    std::vector<std::pair<BroadcastList, RunPosition>> moves;
};

// A position read from a file can be anything: it never names a row before the first.
TEST(BroadcastRunTest, PositionsAreNeverNegativeAndOnlyChangesAreTold) {
    Model model;
    BroadcastRun& run = model.Run(BroadcastList::Friend);
    EXPECT_EQ(run.List(), BroadcastList::Friend);
    EXPECT_EQ(&model.Run(BroadcastList::Group), &model.groupRun);
    RunRecorder recorder;
    run.Listeners().Attach(recorder);
    // Negative fields become zero, which is where a run starts, so this first Set tells nothing;
    // the repeat of the same position below is not told either.
    run.Set({.target = -5, .content = -1, .rounds = -2, .owed = ""});
    run.Set({.target = 3, .content = 1, .rounds = 2, .owed = "林小雨"});
    run.Set({.target = 3, .content = 1, .rounds = 2, .owed = "林小雨"});
    run.Listeners().Detach(recorder);

    const RunPosition expected{.target = 3, .content = 1, .rounds = 2, .owed = "林小雨"};
    EXPECT_EQ(run.Position(), expected);
    ASSERT_EQ(recorder.moves.size(), 1u) << "all zero is where a run starts: no change";
    EXPECT_EQ(recorder.moves[0].first, BroadcastList::Friend);
    EXPECT_EQ(recorder.moves[0].second, expected);
    // The group run is a separate object and keeps its default position.
    EXPECT_EQ(model.Run(BroadcastList::Group).Position(), RunPosition{});
}

}  // namespace
}  // namespace wxp::domain
