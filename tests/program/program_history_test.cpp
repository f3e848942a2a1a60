// The history kept by a running program: a row that any front end has shown as handled is
// already committed, so killing the process at that moment loses nothing.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <variant>

#include "domain/inbox.h"
#include "marketing/history_db.h"
#include "program/program.h"
#include "support/temp_dir.h"
#include "support/test_clocks.h"
#include "views/event_log_row.h"
#include "views/table_model.h"
#include "views/window_state.h"

namespace wxp::program {
namespace {

using views::EventLogRow;

// Stands in for the window or the terminal: attached after the program was made, as every
// front end is, it tells the parent the moment it could show a row as handled.
class ShowingFrontEnd final : public views::WindowObserver {
  public:
    explicit ShowingFrontEnd(int fd) : fd_(fd) {}
    void CellChanged(const views::TableModel& list, std::size_t row, std::size_t column) override {
        if (column != EventLogRow::kStatus || list.Cell(row, column) != "已处理") return;
        const char shown = 'h';
        if (write(fd_, &shown, 1) != 1) _exit(3);
    }

  private:
    int fd_;
};

TEST(ProgramHistory, RowShownAsHandledSurvivesKill9) {
    test::TempDir dir;
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        test::ManualClock clock;
        Program program(ProgramSetup{Config{}, dir.Path(), false}, clock);
        program.History().Open(dir.Path() / std::string(marketing::kHistoryFileName), 90);
        views::WindowState window{program.Model()};
        ShowingFrontEnd frontEnd(pipeFds[1]);
        window.observers.Attach(frontEnd);
        domain::Inbox& inbox = program.Model().inbox;
        // Entries that are only queued are not promised: many of them, so a batch is in flight.
        std::vector<domain::ReceivedEvent> events;
        for (int i = 0; i < 200; ++i)
            events.push_back({.kind = domain::EventKind::Text,
                              .sender = "@lin",
                              .name = "林小雨🌼",
                              .content = "第" + std::to_string(i) + "条",
                              .msgId = std::to_string(5000 + i),
                              .ticket = {}});
        inbox.Append(std::move(events));
        // The engine's way through them, up to the eighth, which it answers.
        std::optional<domain::InboxEntry> entry;
        for (int i = 0; i < 8; ++i) entry = inbox.Take({}, [] { return domain::TakeGate::Take; });
        entry->action = domain::AnswerAction::Reply;
        entry->detail = domain::AnswerDetail::Sent;
        entry->detailValue = "十元一个";
        inbox.Update(*entry);
        inbox.Finish(*entry);
        for (;;) pause();  // killed here
    }

    close(pipeFds[1]);
    char shown = 0;
    ASSERT_EQ(read(pipeFds[0], &shown, 1), 1) << "the child ended before showing the row";
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    close(pipeFds[0]);

    const auto records =
        marketing::ReadHistoryFile(dir.Path() / std::string(marketing::kHistoryFileName));
    ASSERT_TRUE(records.has_value());
    ASSERT_GE(records->size(), 8u);
    const auto& handled = std::get<domain::KeptEvent>((*records)[7]);
    EXPECT_EQ(handled.content, "第7条");
    EXPECT_EQ(handled.action, domain::AnswerAction::Reply);
    EXPECT_EQ(handled.detailValue, "十元一个");
    EXPECT_EQ(handled.status, domain::EventStatus::Handled);
}

}  // namespace
}  // namespace wxp::program
