// The words of what runs: a signed-out page, the status parts and the close question.
#include "views/status_text.h"

#include <gtest/gtest.h>

#include "views/broadcast_progress_text.h"

namespace wxp::views {
namespace {

using domain::AnsweringState;
using domain::BroadcastPhase;
using domain::SessionState;

// ProgressInSession rewrites a phase only when the session is signed out and the run has not
// ended.
TEST(StatusTextTest, SignedOutEveryRunThatHasNotEndedWaitsForTheLogin) {
    for (const BroadcastPhase phase :
         {BroadcastPhase::Scheduled, BroadcastPhase::Waiting, BroadcastPhase::Quiet,
          BroadcastPhase::DailyLimit, BroadcastPhase::Done, BroadcastPhase::Stopped}) {
        domain::BroadcastProgress progress;
        progress.phase = phase;
        // Done and Stopped keep their phase even when signed out; Scheduled, Waiting, Quiet and
        // DailyLimit all become SignedOut.
        const bool ended = phase == BroadcastPhase::Done || phase == BroadcastPhase::Stopped;
        EXPECT_EQ(ProgressInSession(progress, SessionState::SignedOut).phase,
                  ended ? phase : BroadcastPhase::SignedOut);
        // SignedIn and Resuming pass every phase through unchanged, so a resuming session still
        // shows where the run stood.
        EXPECT_EQ(ProgressInSession(progress, SessionState::SignedIn).phase, phase);
        EXPECT_EQ(ProgressInSession(progress, SessionState::Resuming).phase, phase);
    }
}

// The question lists running work with answering first, then group and friend broadcasts; the note
// on kept messages appears where answering runs with one waiting, not where answering is off or
// nothing waits.
TEST(StatusTextTest, TheCloseQuestionNamesWhatRunsAndWhatBecomesOfTheWaitingAnswers) {
    const struct {
        const char* name;
        AnsweringState answering;
        std::size_t waiting;
        bool groupOn;
        bool friendOn;
        std::string question;
    } cases[] = {
        {"nothing runs", AnsweringState::Off, 3, false, false, ""},
        {"answering held for a login", AnsweringState::Held, 0, false, false,
         "正在运行：自动回复（等待重新登录），关闭后停止。"},
        // Answering off: the messages that wait are not to be answered, and nothing is said
        // of them.
        {"a broadcast alone", AnsweringState::Off, 4, false, true,
         "正在运行：群发好友（第1轮），关闭后停止。"},
        {"everything", AnsweringState::Running, 1, true, true,
         "正在运行：自动回复（待回复 1 条）、群发群（第1轮）、群发好友（第1轮），关闭后停止。\n"
         "未回复的 1 条消息会保留：下次启动时若不用重新扫码，会接着回复；需要重新扫码则不再回复。"},
    };
    for (const auto& c : cases) {
        // Fields not set here keep their defaults, under which each broadcast shows as its first
        // round.
        StatusFacts facts;
        facts.answering = c.answering;
        facts.waiting = c.waiting;
        facts.group.on = c.groupOn;
        facts.friends.on = c.friendOn;
        EXPECT_EQ(CloseQuestion(facts), c.question) << c.name;
        // WorkRuns must agree with the question: the first case, three waiting but answering off,
        // counts as nothing running.
        EXPECT_EQ(WorkRuns(facts), !c.question.empty()) << c.name;
    }
}

}  // namespace
}  // namespace wxp::views
