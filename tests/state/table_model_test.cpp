#include "state/table_model.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "state/event_log_row.h"
#include "state/window_observer.h"

namespace wxp::state {
namespace {

// A keyed list shaped as the contact lists were: ordinal, name, user name (the key), head image.
constexpr std::size_t kName = 1;
constexpr std::size_t kUserName = 2;

class ContactListTest : public ::testing::Test {
  protected:
    ObserverList observers;
    TableModel list{"好友超级列表框",
                    {{"序号", 50}, {"好友名称", 200}, {"", 0}, {"", 0}},
                    true,
                    kUserName,
                    observers};

    void Add(const std::string& user) { list.AppendRow({"", "name " + user, user, ""}); }
};

TEST_F(ContactListTest, FindByUserNameStaysRightThroughRemovals) {
    for (const char* user : {"@a", "@b", "@c", "@d", "@e"}) Add(user);
    ASSERT_TRUE(list.RemoveRow(1));  // @b
    ASSERT_TRUE(list.RemoveRow(2));  // @d, now at index 2
    EXPECT_FALSE(list.RemoveRow(3));

    struct Case {
        const char* user;
        std::optional<std::size_t> row;
    };
    for (const Case& c : {Case{"@a", 0}, Case{"@b", std::nullopt}, Case{"@c", 1},
                          Case{"@d", std::nullopt}, Case{"@e", 2}}) {
        EXPECT_EQ(list.FindRow(kUserName, c.user), c.row) << c.user;
    }
    // A search on an unindexed column must agree with the index.
    EXPECT_EQ(list.FindRow(kName, "name @e"), 2u);
    EXPECT_EQ(list.Cell(2, kUserName), "@e");
}

TEST_F(ContactListTest, DuplicateKeysFindTheFirstRowAndFallBackWhenItGoes) {
    Add("@x");
    Add("@y");
    Add("@x");
    EXPECT_EQ(list.FindRow(kUserName, "@x"), 0u);
    list.RemoveRow(0);
    EXPECT_EQ(list.FindRow(kUserName, "@x"), 1u);

    // Rewriting the key column moves the index with it.
    list.SetCell(1, kUserName, "@z");
    EXPECT_EQ(list.FindRow(kUserName, "@x"), std::nullopt);
    EXPECT_EQ(list.FindRow(kUserName, "@z"), 1u);
    list.SetCell(0, kUserName, "@z");
    EXPECT_EQ(list.FindRow(kUserName, "@z"), 0u);
}

TEST_F(ContactListTest, AppendIfKeyAbsentNumbersAtAppendTime) {
    const Cells row{"ignored", "A", "@a", "head"};
    EXPECT_EQ(list.AppendRowIfKeyAbsent(row, true), 0u);
    EXPECT_EQ(list.AppendRowIfKeyAbsent(row, true), std::nullopt);
    EXPECT_EQ(list.AppendRowIfKeyAbsent({"", "B", "@b", ""}, true), 1u);
    list.RemoveRow(0);
    // The ordinal is the row count at the moment plus 1; earlier ordinals are not renumbered.
    EXPECT_EQ(list.AppendRowIfKeyAbsent({"", "C", "@c", ""}, true), 1u);
    EXPECT_EQ(list.Row(0), (Cells{"2", "B", "@b", ""}));
    EXPECT_EQ(list.Row(1), (Cells{"2", "C", "@c", ""}));
    // An empty user name is a key like any other: found as present after the first.
    EXPECT_TRUE(list.AppendRowIfKeyAbsent({"", "no key", "", ""}, true));
    EXPECT_FALSE(list.AppendRowIfKeyAbsent({"", "no key", "", ""}, true));
}

TEST_F(ContactListTest, TickAllInvertAndTickedRows) {
    for (const char* user : {"@1", "@2", "@3", "@4"}) Add(user);
    list.SetTicked(0, true);
    list.SetTicked(2, true);
    list.InvertTicks();
    EXPECT_EQ(list.TickedRows(), (std::vector<std::size_t>{1, 3}));
    list.TickAll();
    list.InvertTicks();
    EXPECT_TRUE(list.TickedRows().empty());
    list.SetTicked(3, true);
    list.RemoveRow(0);  // ticks travel with their rows
    EXPECT_EQ(list.TickedRows(), (std::vector<std::size_t>{2}));
    EXPECT_FALSE(list.SetTicked(9, true));
}

TEST_F(ContactListTest, SelectionFollowsItsRowAndClearDropsEverything) {
    for (const char* user : {"@1", "@2", "@3"}) Add(user);
    list.SetSelectedRow(2);
    list.RemoveRow(0);
    EXPECT_EQ(list.SelectedRow(), 1u);
    list.RemoveRow(1);
    EXPECT_EQ(list.SelectedRow(), std::nullopt);
    list.SetSelectedRow(7);  // no such row
    EXPECT_EQ(list.SelectedRow(), std::nullopt);

    list.SetSelectedRow(0);
    list.Clear();
    EXPECT_EQ(list.RowCount(), 0u);
    EXPECT_EQ(list.SelectedRow(), std::nullopt);
    EXPECT_EQ(list.FindRow(kUserName, "@2"), std::nullopt);
}

TEST(TableModelTest, CellsKeepAnyBytesAndRowsAreCutToTheColumns) {
    ObserverList observers;
    TableModel log{"日志超级列表框", std::vector<ColumnSpec>(EventLogRow::kColumnCount), false,
                   std::nullopt, observers};
    const std::string longCell(70'000, 'x');  // a length needing a three-byte prefix
    const std::string withNul("a\0b", 3);
    EventLogRow row{"好友", "收到消息", longCell, "", withNul, "未处理", "@u", ""};
    ASSERT_EQ(log.AppendRow(row.ToCells()), 0u);
    EXPECT_EQ(EventLogRow::FromCells(log.Row(0)), row);

    log.SetCell(0, EventLogRow::kStatus, "已处理");
    log.SetCell(0, EventLogRow::kContent, "short");
    row.status = "已处理";
    row.content = "short";
    EXPECT_EQ(EventLogRow::FromCells(log.Row(0)), row);

    log.AppendRow({"only", "two"});
    log.AppendRow(Cells(12, "many"));
    EXPECT_EQ(log.Row(1), (Cells{"only", "two", "", "", "", "", "", ""}));
    EXPECT_EQ(log.Row(2).size(), EventLogRow::kColumnCount);
    EXPECT_TRUE(log.Row(3).empty());
    EXPECT_EQ(log.Cell(3, 0), "");
    EXPECT_FALSE(log.SetCell(0, 8, "out"));
}

TEST(TableModelTest, ResetRowsReplacesTheListAndItsIndex) {
    ObserverList observers;
    TableModel list{"群超级列表框", std::vector<ColumnSpec>(4), true, 2, observers};
    list.AppendRow({"1", "old", "@@old", ""});
    list.SetTicked(0, true);
    list.ResetRows({{"1", "g1", "@@g1", ""}, {"2", "g2", "@@g2", ""}});
    EXPECT_EQ(list.RowCount(), 2u);
    EXPECT_EQ(list.FindRow(2, "@@old"), std::nullopt);
    EXPECT_EQ(list.FindRow(2, "@@g2"), 1u);
    EXPECT_TRUE(list.TickedRows().empty());
}

// The event log is appended by the sync thread while the engine reads it: every row a reader
// can see must be whole.
TEST(TableModelConcurrencyTest, ReadersNeverSeeHalfARow) {
    ObserverList observers;
    TableModel log{"日志超级列表框", std::vector<ColumnSpec>(EventLogRow::kColumnCount), false,
                   std::nullopt, observers};
    constexpr int kWriters = 4;
    constexpr int kRowsEach = 2000;
    std::atomic<bool> writing{true};
    std::atomic<int> badRows{0};

    std::thread reader([&] {
        std::size_t checked = 0;
        while (writing || checked < log.RowCount()) {
            const std::size_t count = log.RowCount();
            for (; checked < count; ++checked) {
                const Cells row = log.Row(checked);
                // Every cell of a row carries the same tag; a half row would show empty cells.
                for (const std::string& cell : row)
                    if (cell != row[0] || cell.empty()) ++badRows;
            }
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            for (int i = 0; i < kRowsEach; ++i) {
                const std::string tag = std::to_string(w) + ":" + std::to_string(i);
                log.AppendRow(Cells(EventLogRow::kColumnCount, tag));
            }
        });
    }
    for (auto& writer : writers) writer.join();
    writing = false;
    reader.join();

    EXPECT_EQ(badRows, 0);
    ASSERT_EQ(log.RowCount(), std::size_t{kWriters * kRowsEach});
    // Each writer's rows keep their order.
    std::vector<int> next(kWriters, 0);
    for (std::size_t row = 0; row < log.RowCount(); ++row) {
        const std::string tag = log.Cell(row, 0);
        const int w = tag[0] - '0';
        EXPECT_EQ(tag, std::to_string(w) + ":" + std::to_string(next[w]++));
    }
}

}  // namespace
}  // namespace wxp::state
