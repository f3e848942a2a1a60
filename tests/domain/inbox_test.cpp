#include "domain/inbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace wxp::domain {
namespace {

using Lines = std::vector<std::string>;

ReceivedEvent Text(const std::string& content) {
    return ReceivedEvent{EventKind::Text, "@" + content, content, content, content, ""};
}

class Recorder final : public InboxListener {
  public:
    explicit Recorder(const Inbox& inbox) : inbox_(inbox) {}
    void OnAppended(const std::vector<InboxEntry>& entries) override {
        std::string line = "append";
        for (const InboxEntry& entry : entries) line += " " + std::to_string(entry.id);
        Line(line);
    }
    void OnChanged(InboxChange change, const InboxEntry& entry) override {
        static const char* const kNames[] = {"taken", "updated", "handled", "put back",
                                             "cut short"};
        Line(std::string(kNames[static_cast<int>(change)]) + " " + std::to_string(entry.id) +
             (entry.detailValue.empty() ? "" : " " + entry.detailValue));
    }
    Lines lines;

  private:
    // With what is left to do at that moment: the change is made before it is told.
    void Line(std::string line) {
        lines.push_back(line + " (" + std::to_string(inbox_.UnfinishedCount()) + " left)");
    }
    const Inbox& inbox_;
};

std::optional<InboxEntry> TakeNow(Inbox& inbox) {
    std::stop_source stopped;
    if (inbox.PendingCount() == 0) stopped.request_stop();
    return inbox.Take(stopped.get_token(), [] { return TakeGate::Take; });
}

// The history and the views follow an entry's life from these calls alone, so every step of
// it is told once, in order, and word on an entry no longer taken is not.
TEST(InboxTest, ListenersHearEachEntrysLifeInOrder) {
    Inbox inbox;
    Recorder recorder(inbox);
    inbox.Listeners().Attach(recorder);
    inbox.Append({Text("a"), Text("b")});
    inbox.Append({});
    InboxEntry first = TakeNow(inbox).value();
    first.action = AnswerAction::Reply;
    first.detail = AnswerDetail::Sent;
    first.detailValue = "答";
    inbox.Update(first);
    inbox.PutBack(first.id);
    inbox.Update(first);  // no longer taken: nothing to update
    InboxEntry again = TakeNow(inbox).value();
    EXPECT_EQ(again.id, first.id) << "put back first in line";
    EXPECT_EQ(again.detailValue, "") << "put back as it was received";
    again.detailValue = "答";
    inbox.Finish(again);
    inbox.CutShortAll();
    inbox.Listeners().Detach(recorder);

    EXPECT_EQ(recorder.lines,
              (Lines{"append 0 1 (2 left)", "taken 0 (2 left)", "updated 0 答 (2 left)",
                     "put back 0 (2 left)", "taken 0 (2 left)", "handled 0 答 (1 left)",
                     "cut short 1 (1 left)"}));
    EXPECT_EQ(inbox.UnfinishedCount(), 1u) << "cut short entries stay";
}

// A waiting engine costs nothing: it wakes for an entry or a word, asks its gate, and either
// takes, waits on, or quits.
TEST(InboxTest, TakeWaitsOnItsGateUntilItMayTake) {
    Inbox inbox;
    std::atomic<TakeGate> gate{TakeGate::Wait};
    std::optional<InboxEntry> taken;
    std::jthread taker(
        [&](std::stop_token stop) { taken = inbox.Take(stop, [&] { return gate.load(); }); });
    const auto waitForTaker = [&] {
        while (!inbox.TakerWaiting()) std::this_thread::yield();
    };
    waitForTaker();
    inbox.Append({Text("a")});  // the gate says wait (the session has ended)
    waitForTaker();
    EXPECT_EQ(inbox.PendingCount(), 1u);
    gate = TakeGate::Take;
    inbox.Wake();
    taker.join();
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->event, Text("a"));
    EXPECT_EQ(inbox.IdleWakeups(), 0u) << "every wakeup had an entry or a word behind it";

    inbox.Append({Text("b")});
    gate = TakeGate::Quit;
    EXPECT_FALSE(inbox.Take({}, [&] { return gate.load(); })) << "answering was stopped";
    EXPECT_EQ(inbox.PendingCount(), 1u);

    std::jthread stopped(
        [&](std::stop_token stop) { taken = inbox.Take(stop, [] { return TakeGate::Wait; }); });
    waitForTaker();
    stopped.request_stop();
    stopped.join();
    EXPECT_FALSE(taken.has_value()) << "a stop ends the wait";
}

}  // namespace
}  // namespace wxp::domain
