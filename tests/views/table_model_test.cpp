/*
 * Tests the row store behind the window's lists. Rows append, are removed with the rows below
 * moving up, are replaced whole or cleared, and a selection follows its row or is dropped. Rows
 * are padded or cut to the column count, cells keep any bytes, and reads past the end return empty
 * values instead of failing. A concurrency test has four writers append while one reader scans,
 * checking that every visible row is whole and that each writer's rows keep their order.
 */
#include "views/table_model.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "views/event_log_row.h"
#include "views/window_observer.h"

namespace wxp::views {
namespace {

// A list shaped as the broadcast contents: ordinal, text.
class ContentListTest : public ::testing::Test {
  protected:
    ObserverList observers;
    // observers is declared before list, so it is constructed before the list that takes it and
    // destroyed after it.
    TableModel list{"b_群发超级列表框", {{"序号", 50}, {"发送的内容", 180}}, observers};

    // The ordinal cell is left empty; only column 1 carries the text that Texts reads back.
    void Add(const std::string& text) { list.AppendRow({"", text}); }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (std::size_t row = 0; row < list.RowCount(); ++row) texts.push_back(list.Cell(row, 1));
        return texts;
    }
};

TEST_F(ContentListTest, RemovalsMoveTheRowsBelowUp) {
    for (const char* text : {"a", "b", "c", "d", "e"}) Add(text);
    ASSERT_TRUE(list.RemoveRow(1));  // b
    ASSERT_TRUE(list.RemoveRow(2));  // d, now at index 2
    // With a, c, e left, index 3 is past the end, so RemoveRow returns false and the rows stay as
    // they were.
    EXPECT_FALSE(list.RemoveRow(3));
    EXPECT_EQ(Texts(), (std::vector<std::string>{"a", "c", "e"}));
    EXPECT_EQ(list.Row(2), (Cells{"", "e"}));
}

TEST_F(ContentListTest, SelectionFollowsItsRowAndClearDropsEverything) {
    for (const char* text : {"1", "2", "3"}) Add(text);
    // Removing a row above the selection shifts it up: selected row 2 becomes 1 once row 0 goes,
    // and removing the selected row itself leaves no selection.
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
    // Row on an index past the end returns an empty vector.
    EXPECT_TRUE(list.Row(0).empty());
}

TEST_F(ContentListTest, ResetRowsReplacesTheListAndDropsTheSelection) {
    Add("old");
    list.SetSelectedRow(0);
    // The selection is dropped even though a row 0 exists after the reset.
    list.ResetRows({{"1", "g1"}, {"2", "g2"}});
    EXPECT_EQ(Texts(), (std::vector<std::string>{"g1", "g2"}));
    EXPECT_EQ(list.SelectedRow(), std::nullopt);
}

TEST(TableModelTest, CellsKeepAnyBytesAndRowsAreCutToTheColumns) {
    ObserverList observers;
    TableModel log{"日志超级列表框", std::vector<ColumnSpec>(EventLogRow::kColumnCount), observers};
    const std::string longCell(70'000, 'x');  // a length needing a three-byte prefix
    const std::string withNul("a\0b", 3);
    // Eight fields match kColumnCount; the empty cell and the cell with an embedded NUL show that
    // cells are kept by length, so the round trip through ToCells and FromCells must return the
    // same row.
    EventLogRow row{"好友", "收到消息", longCell, "", withNul, "未处理", "@u", ""};
    // AppendRow returns the index of the new row, 0 for the first.
    ASSERT_EQ(log.AppendRow(row.ToCells()), 0u);
    EXPECT_EQ(EventLogRow::FromCells(log.Row(0)), row);

    log.SetCell(0, EventLogRow::kStatus, "已处理");
    log.SetCell(0, EventLogRow::kContent, "short");
    row.status = "已处理";
    row.content = "short";
    EXPECT_EQ(EventLogRow::FromCells(log.Row(0)), row);

    log.AppendRow({"only", "two"});
    log.AppendRow(Cells(12, "many"));
    // A two-cell row is padded with empty cells up to the eight columns, and the twelve-cell row
    // below is cut down to eight.
    EXPECT_EQ(log.Row(1), (Cells{"only", "two", "", "", "", "", "", ""}));
    EXPECT_EQ(log.Row(2).size(), EventLogRow::kColumnCount);
    EXPECT_TRUE(log.Row(3).empty());
    // Cell on a missing row returns an empty string rather than failing.
    EXPECT_EQ(log.Cell(3, 0), "");
    // Column 8 is one past the last column, so SetCell refuses it.
    EXPECT_FALSE(log.SetCell(0, 8, "out"));
}

// The event log is appended by the sync thread while the engine reads it: every row a reader
// can see must be whole.
TEST(TableModelConcurrencyTest, ReadersNeverSeeHalfARow) {
    ObserverList observers;
    TableModel log{"日志超级列表框", std::vector<ColumnSpec>(EventLogRow::kColumnCount), observers};
    constexpr int kWriters = 4;
    constexpr int kRowsEach = 2000;
    std::atomic<bool> writing{true};
    std::atomic<int> badRows{0};

    std::thread reader([&] {
        std::size_t checked = 0;
        // The reader keeps going after writing ends until every counted row has been checked, so
        // rows appended just before the flag turns false are still read.
        while (writing || checked < log.RowCount()) {
            const std::size_t count = log.RowCount();
            for (; checked < count; ++checked) {
                // The row is held by value, so its cells cannot change while they are compared.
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
    // 4 writers times 2000 rows gives 8000; a row lost to a race between appends would show here.
    ASSERT_EQ(log.RowCount(), std::size_t{kWriters * kRowsEach});
    // Each writer's rows keep their order.
    std::vector<int> next(kWriters, 0);
    for (std::size_t row = 0; row < log.RowCount(); ++row) {
        const std::string tag = log.Cell(row, 0);
        // There are fewer than ten writers, so the first character of the tag names the writer;
        // next[w] is the row number that writer must show next.
        const int w = tag[0] - '0';
        EXPECT_EQ(tag, std::to_string(w) + ":" + std::to_string(next[w]++));
    }
}

}  // namespace
}  // namespace wxp::views
