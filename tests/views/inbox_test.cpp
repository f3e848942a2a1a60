/*
 * Tests the domain inbox and the event-log row each entry gets in the window state. TakeNext makes
 * a take that does not block by requesting stop when nothing is pending, so a drained inbox yields
 * nothing. The first test passes unusual payloads (empty, long, with an embedded NUL, wide
 * characters) through Append, AppendCarried, Take, Update and PutBack. The second finishes entries
 * out of order across three appends and checks each row's status and detail.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "views/event_log_row.h"
#include "views/window_state.h"

namespace wxp::views {
namespace {

using domain::EventKind;
using domain::InboxEntry;
using domain::ReceivedEvent;

std::optional<InboxEntry> TakeNext(domain::Inbox& inbox) {
    std::stop_source stopped;
    // With nothing pending the token is stopped before Take begins; the gate always lets a take
    // through.
    if (inbox.PendingCount() == 0) stopped.request_stop();
    return inbox.Take(stopped.get_token(), [] { return domain::TakeGate::Take; });
}

// Waiting entries are kept packed; whatever they hold comes back unchanged, in order, whether
// read while waiting, taken, or put back and taken again.
TEST(InboxTest, WaitingEntriesComeBackAsTheyArrived) {
    std::string withNul = "a";
    withNul += '\0';
    withNul += "b";
    const std::vector<ReceivedEvent> events = {
        {EventKind::Text, "", "", "", "", ""},
        {EventKind::Text, "@a1", "林小雨", std::string(200, 'x'), "4120098765432101234", ""},
        {EventKind::Picture, "@b2", "Tom", std::string(70000, 'y'), "1", ""},
        {EventKind::FriendRequest, "@c3", "", "", "", "v2_ticket"},
        {EventKind::RedPacket, "@d4", "王　芳😀", withNul, "", ""},
    };
    domain::Inbox inbox;
    inbox.Append(events);
    InboxEntry carried;
    carried.event = events[1];
    carried.carriedFrom = 42;
    // A carried entry goes after the appended ones and keeps its carriedFrom.
    inbox.AppendCarried({carried});

    const std::vector<InboxEntry> waiting = inbox.Unfinished();
    ASSERT_EQ(waiting.size(), events.size() + 1);
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(waiting[i].event, events[i]) << i;
        // Ids follow arrival order, starting at 0.
        EXPECT_EQ(waiting[i].id, i);
        EXPECT_EQ(waiting[i].status, domain::EventStatus::Pending);
    }
    EXPECT_EQ(waiting.back().carriedFrom, 42);

    const InboxEntry first = TakeNext(inbox).value();
    EXPECT_EQ(first.event, events[0]);
    EXPECT_EQ(first.status, domain::EventStatus::Taken);
    InboxEntry second = TakeNext(inbox).value();
    second.action = domain::AnswerAction::Reply;
    inbox.Update(second);
    // Update records the Reply, but PutBack restores the entry as received, so the retaken entry's
    // action is None.
    inbox.PutBack(second.id);
    const InboxEntry again = TakeNext(inbox).value();
    EXPECT_EQ(again.event, events[1]);
    EXPECT_EQ(again.action, domain::AnswerAction::None) << "put back as it was received";
    // Entries 2 to 4 follow in arrival order; the carried entry comes last.
    for (std::size_t i = 2; i < events.size(); ++i) EXPECT_EQ(TakeNext(inbox)->event, events[i]);
    EXPECT_EQ(TakeNext(inbox)->carriedFrom, 42);
    EXPECT_FALSE(TakeNext(inbox));
}

// The event log finds each entry's row across appends of any size, in whatever order the
// entries are finished, and leaves a handled row alone afterwards.
TEST(InboxTest, EventLogUpdatesTheRowOfEachEntryAcrossBatches) {
    domain::Model model;
    WindowState window{model};
    const auto text = [](std::string content) {
        return ReceivedEvent{EventKind::Text, "@" + content, content, content, content, ""};
    };
    window.inbox.Append({text("a"), text("b"), text("c")});
    window.inbox.Append({text("d")});
    window.inbox.Append({text("e"), text("f")});
    ASSERT_EQ(window.eventLog.RowCount(), 6u);

    std::vector<InboxEntry> taken;
    while (auto entry = TakeNext(window.inbox)) taken.push_back(*entry);
    ASSERT_EQ(taken.size(), 6u);
    // Out of order, and the whole middle batch first.
    for (const std::size_t i : {3u, 5u, 0u, 2u}) {
        InboxEntry entry = taken[i];
        entry.action = domain::AnswerAction::Reply;
        entry.detail = domain::AnswerDetail::Sent;
        entry.detailValue = "答" + entry.event.content;
        window.inbox.Finish(entry);
    }
    window.inbox.PutBack(taken[4].id);
    // A late word on a handled entry changes nothing.
    InboxEntry late = taken[3];
    late.detailValue = "late";
    window.inbox.Finish(late);

    // Rows 1 and 4 were never finished, so they read as pending with an empty detail; finished
    // rows show 答 plus their content, and row 3 keeps its first detail rather than "late".
    const std::vector<std::string> status = {"已处理", "未处理", "已处理",
                                             "已处理", "未处理", "已处理"};
    for (std::size_t row = 0; row < 6; ++row) {
        SCOPED_TRACE(row);
        const EventLogRow shown = EventLogRow::FromCells(window.eventLog.Row(row));
        EXPECT_EQ(shown.content, taken[row].event.content);
        EXPECT_EQ(shown.status, status[row]);
        EXPECT_EQ(shown.detail, status[row] == "已处理" ? "答" + shown.content : "");
    }
}

}  // namespace
}  // namespace wxp::views
