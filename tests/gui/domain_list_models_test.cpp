// The window's flow and content lists over the domain's lists: what each row says, and changes
// made on other threads replayed in order, whatever the moment the model was made.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "gui/content_list_model.h"
#include "gui/flow_list_model.h"
#include "gui_test_support.h"
#include "views/flow_text.h"

namespace wxp::gui {
namespace {

using domain::Flow;
using domain::FlowAction;
using domain::FlowTrigger;
using testing::App;

QStringList RowOf(const QAbstractItemModel& model, int row) {
    QStringList cells;
    for (int c = 0; c < model.columnCount(); ++c)
        cells << model.data(model.index(row, c)).toString();
    return cells;
}

// Every row the model shows is the list's item as the renderer words it.
void ExpectSameAsList(const FlowListModel& model, const domain::FlowList& list) {
    const auto flows = list.All();
    ASSERT_EQ(static_cast<std::size_t>(model.rowCount()), flows->size());
    for (int r = 0; r < model.rowCount(); ++r) {
        const views::FlowCells cells = views::FlowText((*flows)[static_cast<std::size_t>(r)]);
        EXPECT_EQ(RowOf(model, r), QStringList({QString::fromStdString(cells.trigger),
                                                QString::fromStdString(cells.keywords),
                                                QString::fromStdString(cells.action),
                                                QString::fromStdString(cells.value)}))
            << r;
    }
}

void ExpectSameAsList(const ContentListModel& model, const domain::ContentList& list) {
    const auto contents = list.All();
    ASSERT_EQ(static_cast<std::size_t>(model.rowCount()), contents->size());
    for (int r = 0; r < model.rowCount(); ++r) {
        EXPECT_EQ(RowOf(model, r), QStringList({QString::number(r + 1),
                                                QString::fromStdString(views::ContentText(
                                                    (*contents)[static_cast<std::size_t>(r)]))}))
            << r;
    }
}

Flow Keyword(const std::string& keyword) {
    return {.keywords = {keyword}, .replyText = "回复" + keyword};
}

TEST(FlowListModelTest, EachFlowShowsInTheWordsOfTheList) {
    App();
    domain::FlowList list;
    list.Load({
        {.keywords = {"价格", "多少钱"}, .keywordList = true, .replyText = "九块九"},
        {.keywords = {"价格"}, .keywordList = true, .replyText = "十元"},
        {.trigger = FlowTrigger::RedPacket, .keywords = {"收到红包"}, .replyText = "谢谢老板"},
        {.keywords = {"实拍"}, .action = FlowAction::SendPicture, .picturePath = "/p/a.png"},
        {.keywords = {"进群", "福利"},
         .keywordList = true,
         .action = FlowAction::Invite,
         .groups = {"老客户福利群", "新客群"},
         .groupList = true},
        {.unknown = domain::UnknownFlow{"语音类型", "你好", "打电话", "110"}},
        {.catchAll = true, .replyText = "稍后回复"},
    });
    FlowListModel model(list);
    const QStringList titles = {"收到消息类型", "收到消息内容", "回复操作类型", "回复操作内容"};
    ASSERT_EQ(model.columnCount(), titles.size());
    for (int c = 0; c < titles.size(); ++c)
        EXPECT_EQ(model.headerData(c, Qt::Horizontal).toString(), titles[c]);
    const QList<QStringList> rows = {
        {"消息类型", "价格|多少钱", "发送消息", "九块九"},
        {"消息类型", "价格|", "发送消息", "十元"},
        {"红包类型", "收到红包", "发送消息", "谢谢老板"},
        {"消息类型", "实拍", "发送消息", "[图片]/p/a.png"},
        {"消息类型", "进群|福利", "拉他进群", "老客户福利群,新客群"},
        {"语音类型", "你好", "打电话", "110"},
        {"消息类型", "任何消息", "发送消息", "稍后回复"},
    };
    ASSERT_EQ(model.rowCount(), rows.size());
    for (int r = 0; r < rows.size(); ++r) EXPECT_EQ(RowOf(model, r), rows[r]) << r;
    EXPECT_EQ(model.FlowAt(6), list.At(6));
    EXPECT_EQ(model.FlowAt(7), std::nullopt);
}

TEST(ContentListModelTest, EachContentShowsItsPlaceAndItsTextOrPicture) {
    App();
    domain::ContentList list(domain::BroadcastList::Group);
    list.Load({domain::Content::Text("早上好"), domain::Content::Picture("/p/b.jpg")});
    ContentListModel model(list);
    EXPECT_EQ(model.List(), domain::BroadcastList::Group);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("序号"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("发送的内容"));
    EXPECT_EQ(RowOf(model, 0), QStringList({"1", "早上好"}));
    EXPECT_EQ(RowOf(model, 1), QStringList({"2", "[图片]/p/b.jpg"}));
}

// Changes made on a worker reach the model only through Flush, in order, as row signals a
// tester accepts; the numbers of the rows after a removal follow.
TEST(FlowListModelTest, ChangesFromAnotherThreadReplayInOrder) {
    App();
    domain::FlowList list;
    list.Load({Keyword("a"), Keyword("b")});
    FlowListModel model(list);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    const std::vector<std::function<void()>> steps = {
        [&] {
            list.Add(Keyword("c"));
            list.Add({.catchAll = true, .replyText = "任何"});
        },
        [&] { list.Add(Keyword("d")); },  // before the catch-all
        [&] { list.Move(0, 2); },
        [&] { list.Move(2, 0); },
        [&] { list.Replace(1, Keyword("改")); },
        [&] {
            list.Remove(0);
            list.Remove(list.Count() - 1);
        },
        [&] {
            list.Load({Keyword("x"), Keyword("y"), Keyword("z")});
        },
        [&] {
            list.Move(2, 1);
            list.Remove(0);
            list.Add(Keyword("w"));
        },
    };
    for (const auto& step : steps) {
        std::thread(step).join();
        model.Flush();
        ExpectSameAsList(model, list);
    }
    EXPECT_EQ(moved.size(), 3);
}

// The tester takes the first column for a row's identity, and there the place number of a row
// after a removal or a move changes by design: it watches only the changes that keep them.
TEST(ContentListModelTest, ChangesFromAnotherThreadReplayInOrder) {
    App();
    domain::ContentList list(domain::BroadcastList::Friend);
    ContentListModel model(list);
    auto tester = std::make_unique<QAbstractItemModelTester>(
        &model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::thread([&] {
        for (const char* text : {"一", "二", "三", "四"}) list.Add(domain::Content::Text(text));
    }).join();
    model.Flush();
    ExpectSameAsList(model, list);

    tester.reset();
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    std::thread([&] { list.Remove(0); }).join();
    model.Flush();
    ExpectSameAsList(model, list);
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 0);
    // The rows below were numbered anew.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 2);
    std::thread([&] { list.Move(2, 0); }).join();
    model.Flush();
    ExpectSameAsList(model, list);
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(changed.size(), 2);

    tester = std::make_unique<QAbstractItemModelTester>(
        &model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::thread([&] {
        list.Load({domain::Content::Text("五")});
        list.Add(domain::Content::Picture("/p/c.gif"));
    }).join();
    model.Flush();
    ExpectSameAsList(model, list);
}

// A model made while another thread edits the list ends up showing the list, whether a change
// came just before, during or just after its first read.
TEST(FlowListModelTest, AModelMadeDuringEditsShowsTheList) {
    App();
    domain::FlowList list;
    for (int round = 0; round < 100 && !::testing::Test::HasFailure(); ++round) {
        std::atomic<bool> stop = false;
        std::atomic<int> edits = 0;
        std::thread writer([&] {
            while (!stop) {
                const int i = edits++;
                list.Add(Keyword(std::to_string(i)));
                if (list.Count() > 6) list.Remove(0);
                if (i % 5 == 0) list.Move(0, list.Count() - 1);
            }
        });
        // Made at a different moment of the writer's edits each round.
        while (edits < round % 7 + 1) std::this_thread::yield();
        FlowListModel model(list);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        stop = true;
        writer.join();
        model.Flush();
        ExpectSameAsList(model, list);
    }
}

}  // namespace
}  // namespace wxp::gui
