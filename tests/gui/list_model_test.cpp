// The Qt item models over the core's lists: worker changes replayed in order and batched,
// selection shared with the core.
#include "gui/list_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTableView>
#include <thread>

#include "gui_test_support.h"
#include "views/event_log_row.h"

namespace wxp::gui {
namespace {

using testing::App;
using testing::Settle;

views::Cells LogRow(int i) {
    views::EventLogRow row;
    row.name = "好友" + std::to_string(i);
    row.kind = "收到消息";
    row.content = "内容" + std::to_string(i);
    row.status = "未处理";
    row.userName = "@u" + std::to_string(i);
    return row.ToCells();
}

views::Cells Flow(int i) {
    return {"收到消息", "关键词" + std::to_string(i), "回复文字", "内容" + std::to_string(i), ""};
}

// Every cell the model shows equals the core's.
void ExpectSameAsCore(const ListModel& model, const views::TableModel& list) {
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
    domain::Model stateModel;
    views::WindowState state{stateModel};
    // A list whose rows are removed and refilled: the models mirror it.
    views::TableModel mirrored{
        "列表",
        {{"类型", 110}, {"内容", 130}, {"操作", 100}, {"回复", 150}, {"", 0}},
        state.observers};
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
    views::EventLogRow row;
    row.name = "坏\xFF名";
    row.content = withNul;
    state.eventLog.AppendRow(row.ToCells());
    mirrored.AppendRow({"收到消息", withNul});
    struct View {
        views::TableModel& list;
        ListModel::Source source;
        int column;
    };
    for (const View& v :
         {View{state.eventLog, ListModel::Source::Live, views::EventLogRow::kContent},
          View{mirrored, ListModel::Source::Mirror, 1}}) {
        ListModel model(v.list, state.observers, v.source);
        ASSERT_EQ(model.rowCount(), 1);
        for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)}) {
            EXPECT_EQ(model.data(model.index(0, v.column), role).toString(),
                      QString::fromUtf8("前\u2400后\u2400"));
        }
    }
    ListModel log(state.eventLog, state.observers, ListModel::Source::Live);
    EXPECT_EQ(log.data(log.index(0, views::EventLogRow::kName)).toString(),
              QString::fromUtf8("坏\uFFFD名"));
    EXPECT_EQ(state.eventLog.Cell(0, views::EventLogRow::kContent), withNul);
    EXPECT_EQ(mirrored.Cell(0, 1), withNul);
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
    mirrored.AppendRows({Flow(0), Flow(1)});
    ListModel model(mirrored, state.observers, ListModel::Source::Mirror);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 2);

    // Each step is checked both replayed alone and piled up behind the others.
    const std::vector<std::function<void()>> steps = {
        [&] {
            mirrored.AppendRows({Flow(2), Flow(3), Flow(4)});
        },
        [&] { mirrored.RemoveRow(1); },
        [&] { mirrored.SetCell(2, 1, "改名"); },
        [&] { mirrored.RemoveRow(mirrored.RowCount() - 1); },
        [&] { mirrored.Clear(); },
        [&] { mirrored.AppendRow(Flow(7)); },
        [&] {
            mirrored.ResetRows({Flow(8), Flow(9), Flow(10)});
        },
        [&] { mirrored.RemoveRow(0); },
    };
    for (const auto& step : steps) {
        step();
        model.Flush();
        ExpectSameAsCore(model, mirrored);
    }
    std::thread worker([&] {
        for (const auto& step : steps) step();
    });
    worker.join();
    model.Flush();
    ExpectSameAsCore(model, mirrored);
}

TEST_F(ListModelTest, SelectionIsSharedWithTheCore) {
    mirrored.AppendRows({{"消息类型", "a"}, {"消息类型", "b"}, {"消息类型", "c"}});
    QTableView view;
    auto* model = new ListModel(mirrored, state.observers, ListModel::Source::Mirror, &view);
    BindListView(&view, model);
    const auto selectedInView = [&] {
        const QModelIndexList cells = view.selectionModel()->selectedIndexes();
        return cells.isEmpty() ? -1 : cells.first().row();
    };

    view.setCurrentIndex(model->index(2, 0));
    EXPECT_EQ(mirrored.SelectedRow(), std::optional<std::size_t>(2));

    // A row above the selection goes: both keep the same record selected.
    mirrored.RemoveRow(0);
    Settle();
    EXPECT_EQ(mirrored.SelectedRow(), std::optional<std::size_t>(1));
    EXPECT_EQ(selectedInView(), 1);

    // A reload drops the selection everywhere.
    mirrored.ResetRows({{"红包类型", "收到红包"}});
    Settle();
    EXPECT_EQ(mirrored.SelectedRow(), std::nullopt);
    EXPECT_EQ(selectedInView(), -1);
}

}  // namespace
}  // namespace wxp::gui
