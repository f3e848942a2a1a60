// The Qt item models over the core's lists: worker changes replayed in order and batched,
// ticks and selection shared with the core.
#include "gui/list_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTableView>
#include <thread>

#include "gui_test_support.h"
#include "state/contact_row.h"
#include "state/event_log_row.h"

namespace wxp::gui {
namespace {

using testing::App;
using testing::Settle;

state::Cells LogRow(int i) {
    state::EventLogRow row;
    row.name = "好友" + std::to_string(i);
    row.kind = "收到消息";
    row.content = "内容" + std::to_string(i);
    row.status = "未处理";
    row.userName = "@u" + std::to_string(i);
    return row.ToCells();
}

state::Cells Contact(int i) {
    return state::ContactRow{std::to_string(i + 1), "群" + std::to_string(i),
                             "@@g" + std::to_string(i), ""}
        .ToCells();
}

// Every cell the model shows equals the core's.
void ExpectSameAsCore(const ListModel& model, const state::TableModel& list) {
    ASSERT_EQ(static_cast<std::size_t>(model.rowCount()), list.RowCount());
    for (int r = 0; r < model.rowCount(); ++r)
        for (int c = 0; c < model.columnCount(); ++c)
            ASSERT_EQ(model.data(model.index(r, c)).toString().toStdString(),
                      list.Cell(static_cast<std::size_t>(r), static_cast<std::size_t>(c)))
                << "row " << r << " column " << c;
}

class ListModelTest : public ::testing::Test {
  protected:
    ListModelTest() { App(); }
    state::WindowState state;
};

TEST_F(ListModelTest, RowsAppendedByAWorkerArriveAsOneInsertPerBatch) {
    ListModel model(state.eventLog, state.observers, ListModel::Source::Live);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    std::thread worker([&] {
        for (int i = 0; i < 1000; ++i) state.eventLog.AppendRow(LogRow(i));
    });
    worker.join();
    EXPECT_EQ(model.rowCount(), 0);  // nothing reaches the view outside the GUI thread's turn
    Settle();

    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 999);
    ExpectSameAsCore(model, state.eventLog);
}

// The core keeps a cell's bytes whole; only the view's text marks what it cannot show: a NUL
// as U+2400 (not the end of the text), bytes that are not UTF-8 as U+FFFD. Both sources.
TEST_F(ListModelTest, NulAndBrokenBytesAreShownVisiblyAndKeptInTheCore) {
    const std::string withNul("前\0后\0", 8);
    state::EventLogRow row;
    row.name = "坏\xFF名";
    row.content = withNul;
    state.eventLog.AppendRow(row.ToCells());
    state.friendList.AppendRow(state::ContactRow{"1", withNul, "@u", ""}.ToCells());
    struct View {
        state::TableModel& list;
        ListModel::Source source;
        int column;
    };
    for (const View& v :
         {View{state.eventLog, ListModel::Source::Live, state::EventLogRow::kContent},
          View{state.friendList, ListModel::Source::Mirror, state::ContactRow::kName}}) {
        ListModel model(v.list, state.observers, v.source);
        ASSERT_EQ(model.rowCount(), 1);
        for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)}) {
            EXPECT_EQ(model.data(model.index(0, v.column), role).toString(),
                      QString::fromUtf8("前\u2400后\u2400"));
        }
    }
    ListModel log(state.eventLog, state.observers, ListModel::Source::Live);
    EXPECT_EQ(log.data(log.index(0, state::EventLogRow::kName)).toString(),
              QString::fromUtf8("坏\uFFFD名"));
    EXPECT_EQ(state.eventLog.Cell(0, state::EventLogRow::kContent), withNul);
    EXPECT_EQ(state.friendList.Cell(0, state::ContactRow::kName), withNul);
}

TEST_F(ListModelTest, ViewFollowsAWorkerThatAppendsWhileTheGuiRuns) {
    QTableView view;
    auto* model = new ListModel(state.eventLog, state.observers, ListModel::Source::Live, &view);
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    BindListView(&view, model);

    constexpr int kRows = 20000;
    std::thread worker([&] {
        for (int i = 0; i < kRows; ++i) state.eventLog.AppendRow(LogRow(i));
    });
    QElapsedTimer timer;
    timer.start();
    while (model->rowCount() < kRows && timer.elapsed() < 20000) QApplication::processEvents();
    worker.join();
    Settle();
    ASSERT_EQ(model->rowCount(), kRows);
    EXPECT_EQ(model->data(model->index(kRows - 1, 2)).toString(),
              QString::fromStdString("内容" + std::to_string(kRows - 1)));
}

TEST_F(ListModelTest, QueuedRemovalsClearsAndEditsReplayInOrder) {
    // Rows present before the model attaches are shown at once.
    state.groupList.AppendRows({Contact(0), Contact(1)});
    ListModel model(state.groupList, state.observers, ListModel::Source::Mirror);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 2);

    // Each step is checked both replayed alone and piled up behind the others.
    const std::vector<std::function<void()>> steps = {
        [&] {
            state.groupList.AppendRows({Contact(2), Contact(3), Contact(4)});
        },
        [&] { state.groupList.RemoveRow(1); },
        [&] { state.groupList.SetCell(2, 1, "改名"); },
        [&] { state.groupList.RemoveRow(state.groupList.RowCount() - 1); },
        [&] { state.groupList.Clear(); },
        [&] { state.groupList.AppendRow(Contact(7)); },
        [&] {
            state.groupList.ResetRows({Contact(8), Contact(9), Contact(10)});
        },
        [&] { state.groupList.RemoveRow(0); },
    };
    for (const auto& step : steps) {
        step();
        model.Flush();
        ExpectSameAsCore(model, state.groupList);
    }
    std::thread worker([&] {
        for (const auto& step : steps) step();
    });
    worker.join();
    model.Flush();
    ExpectSameAsCore(model, state.groupList);
}

TEST_F(ListModelTest, TicksAreTheCoresInBothDirections) {
    for (int i = 0; i < 4; ++i) state.friendList.AppendRow(Contact(i));
    ListModel model(state.friendList, state.observers, ListModel::Source::Mirror);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // The user ticks a row in the view: the core's tick changes.
    EXPECT_TRUE(model.setData(model.index(2, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(state.friendList.IsTicked(2));
    EXPECT_FALSE(model.setData(model.index(2, 1), Qt::Checked, Qt::CheckStateRole));

    // A worker inverts the ticks: the view shows it after the replay.
    std::thread([&] { state.friendList.InvertTicks(); }).join();
    Settle();
    EXPECT_FALSE(changed.isEmpty());
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(model.data(model.index(r, 0), Qt::CheckStateRole).toInt(),
                  r == 2 ? Qt::Unchecked : Qt::Checked)
            << "row " << r;
}

TEST_F(ListModelTest, TickReachesTheContactShownEvenWithARemovalOnItsWay) {
    for (int i = 0; i < 4; ++i) state.groupList.AppendRow(Contact(i));
    ListModel model(state.groupList, state.observers, ListModel::Source::Mirror);

    // A broadcast takes group 0 out; before the view hears of it the user ticks the row that
    // shows group 2.
    std::thread([&] { state.groupList.RemoveRow(0); }).join();
    ASSERT_EQ(model.data(model.index(2, 1)).toString(), QStringLiteral("群2"));
    EXPECT_TRUE(model.setData(model.index(2, 0), Qt::Checked, Qt::CheckStateRole));

    EXPECT_EQ(state.groupList.TickedRows(), std::vector<std::size_t>{1});
    EXPECT_EQ(state.groupList.Cell(1, 1), "群2");
    model.Flush();
    ExpectSameAsCore(model, state.groupList);
    EXPECT_EQ(model.data(model.index(1, 0), Qt::CheckStateRole).toInt(), Qt::Checked);
}

TEST_F(ListModelTest, SelectionIsSharedWithTheCore) {
    state.flowList.AppendRows({{"消息类型", "a"}, {"消息类型", "b"}, {"消息类型", "c"}});
    QTableView view;
    auto* model = new ListModel(state.flowList, state.observers, ListModel::Source::Mirror, &view);
    BindListView(&view, model);
    const auto selectedInView = [&] {
        const QModelIndexList cells = view.selectionModel()->selectedIndexes();
        return cells.isEmpty() ? -1 : cells.first().row();
    };

    view.setCurrentIndex(model->index(2, 0));
    EXPECT_EQ(state.flowList.SelectedRow(), std::optional<std::size_t>(2));

    // A row above the selection goes: both keep the same record selected.
    state.flowList.RemoveRow(0);
    Settle();
    EXPECT_EQ(state.flowList.SelectedRow(), std::optional<std::size_t>(1));
    EXPECT_EQ(selectedInView(), 1);

    // A reload drops the selection everywhere.
    state.flowList.ResetRows({{"红包类型", "收到红包"}});
    Settle();
    EXPECT_EQ(state.flowList.SelectedRow(), std::nullopt);
    EXPECT_EQ(selectedInView(), -1);
}

}  // namespace
}  // namespace wxp::gui
