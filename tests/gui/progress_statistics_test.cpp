// The broadcast pages' progress lines and the "运行统计" page.
#include <gtest/gtest.h>

#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QSignalSpy>
#include <QValueAxis>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "gui/main_window.h"
#include "gui/progress_line.h"
#include "gui/statistics_page.h"
#include "gui/tab_control.h"
#include "gui_test_support.h"
#include "marketing/history_db.h"
#include "support/eventually.h"
#include "support/temp_dir.h"
#include "support/test_clocks.h"

namespace wxp::gui {
namespace {

using namespace std::chrono_literals;
using testing::App;
using testing::FindNamed;
using testing::Settle;

// Each test gets a fresh model, window state, recording store, scripted dialogs and manual clock.
// The window is built only through Open, so a test can set hooks and the model before
// construction.
class ProgressStatisticsTest : public ::testing::Test {
  protected:
    ProgressStatisticsTest() {
        App();
        // In POSIX TZ syntax "CST-8" is a zone eight hours east of UTC. tzset makes mktime in
        // LocalMs read it, so every millisecond time written and read here is UTC+8 local time.
        setenv("TZ", "CST-8", 1);
        tzset();
    }

    // The tray is turned off so no system tray is needed, and the manual clock is handed in so
    // countdowns and "now" move only when a test advances them. A second call replaces the earlier
    // window.
    MainWindow& Open(MainWindowHooks hooks = {}) {
        MainWindowOptions options;
        options.trayAvailable = false;
        options.clock = &clock;
        window = std::make_unique<MainWindow>(state, store, dialogs, std::move(hooks), options);
        return *window;
    }

    // The window is declared last, so it is destroyed first, while the clock, model and state it
    // was given still exist.
    test::ManualClock clock;
    domain::Model model;
    // The state takes the model, which is declared above it, so the model is built first.
    views::WindowState state{model};
    testing::RecordingActions store;
    testing::ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

// The event comes on the broadcast's thread; the label shows it and counts down by the clock.
TEST_F(ProgressStatisticsTest, ProgressLabelFollowsEventsFromAWorkerAndCountsDown) {
    // The session is signed in before the window opens.
    model.running.SetSession(domain::SessionState::SignedIn);
    MainWindow& main = Open();
    auto* groupLabel = FindNamed<QLabel>(main, "b_进度标签");
    auto* friendLabel = FindNamed<QLabel>(main, "c_进度标签");
    ASSERT_NE(groupLabel, nullptr);
    ASSERT_NE(friendLabel, nullptr);
    // The group list's label sits on tab page 1.
    EXPECT_EQ(groupLabel->parentWidget(), main.Controls().tabs->page(1));
    EXPECT_TRUE(groupLabel->text().isEmpty());

    marketing::BroadcastProgress waiting;
    waiting.list = marketing::BroadcastList::Group;
    waiting.phase = marketing::BroadcastPhase::Waiting;
    waiting.round = 2;
    waiting.rounds = 3;
    waiting.sent = 57;
    waiting.total = 200;
    // 134 s is 2 min 14 s, the wait the first tooltip spells out.
    waiting.resumeAt = clock.Now() + 134s;
    ProgressLine& line = main.Progress(marketing::BroadcastList::Group);
    // The event is delivered and joined on another thread, and Settle then processes the queued
    // events. That way the label is checked only after the update has reached the window's thread.
    std::thread([&] { line.OnBroadcastProgress(waiting); }).join();
    Settle();
    EXPECT_EQ(groupLabel->toolTip(),
              QStringLiteral("第 2/3 轮 · 已发送 57/200 · 下一条约 2 分 14 秒后"));
    // One phrase a line in the narrow label, none broken.
    EXPECT_EQ(groupLabel->text(),
              QStringLiteral("第 2/3 轮\n已发送 57/200\n下一条约 2 分 14 秒后"));
    EXPECT_TRUE(line.CountingDown());
    EXPECT_TRUE(friendLabel->text().isEmpty());

    // The clock moves 34 s and Refresh is called by hand: 134 − 34 = 100 s, which reads as 1 min
    // 40 s.
    clock.Advance(34s);
    line.Refresh();  // what the one-second timer does
    EXPECT_EQ(groupLabel->toolTip(),
              QStringLiteral("第 2/3 轮 · 已发送 57/200 · 下一条约 1 分 40 秒后"));

    // Copying the waiting event keeps its list, rounds and total. The Done phase replaces the
    // countdown with 已完成 and stops the countdown.
    marketing::BroadcastProgress done = waiting;
    done.phase = marketing::BroadcastPhase::Done;
    done.round = 3;
    done.sent = 200;
    std::thread([&] { line.OnBroadcastProgress(done); }).join();
    Settle();
    EXPECT_EQ(groupLabel->toolTip(), QStringLiteral("第 3/3 轮 · 已发送 200/200 · 已完成"));
    EXPECT_FALSE(line.CountingDown());
}

// Each line fits the label's width, breaks fall between phrases or after a clause's comma,
// and the face shrinks before anything is elided.
TEST(ProgressTextTest, LinesBreakBetweenPhrasesAndFitTheWidth) {
    // App provides the QApplication that font metrics need.
    App();
    QFont face(QStringLiteral("WenQuanYi Micro Hei"));
    face.setPixelSize(12);
    const QString texts[] = {
        QStringLiteral("第 12/30 轮 · 已发送 1057/2000 · 下一条约 12 分 14 秒后"),
        QStringLiteral("第 1 轮 · 已发送 3/10 · 暂停：发送过于频繁，15 分钟后重试"),
        QStringLiteral("第 1 轮 · 已发送 3/10 · 已退出登录，重新登录后继续"),
        QStringLiteral("第 1 轮 · 已发送 3/10 · 静默时段至 08:00"),
    };
    for (const QString& text : texts) {
        // The fit is 100 px wide. The result carries the face it settled on, possibly smaller than
        // 12 px, and its lines joined by '\n'.
        const FittedText fitted = FitProgressText(text, face, 100);
        const QFontMetrics metrics(fitted.font);
        // Shrinking stops at 9 px.
        EXPECT_GE(fitted.font.pixelSize(), 9);
        QString joined;
        for (const QString& line : fitted.lines.split(QLatin1Char('\n'))) {
            EXPECT_LE(metrics.horizontalAdvance(line), 100) << line.toStdString();
            // U+2026 is the horizontal ellipsis, so no line may have been elided.
            EXPECT_FALSE(line.contains(QChar(0x2026))) << "elided: " << line.toStdString();
            joined += line;
        }
        QString whole = text;
        // The lines are glued back together and compared with the text minus its " · " separators.
        // The only characters breaking may drop are those separators; breaks after a clause's
        // comma lose nothing.
        EXPECT_EQ(joined, whole.remove(QStringLiteral(" · "))) << fitted.lines.toStdString();
    }
    // The countdown phrase must stay whole on one line.
    const FittedText countdown = FitProgressText(texts[0], face, 100);
    EXPECT_TRUE(
        countdown.lines.split(QLatin1Char('\n')).contains(QStringLiteral("下一条约 12 分 14 秒后")))
        << countdown.lines.toStdString();
}

// This turns a January day, hour and minute of the fixed year into epoch milliseconds in the
// fixture's UTC+8 zone. tm_isdst of -1 lets mktime decide daylight saving itself.
std::int64_t LocalMs(int day, int hour, int minute) {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 0;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&t)) * 1000;
}

// The values the chart's bar set `name` holds.
std::vector<qreal> Bars(QChartView* view, const QString& name) {
    std::vector<qreal> values;
    for (QAbstractSeries* series : view->chart()->series()) {
        // The cast treats every series as a QBarSeries. Values from every set whose label matches
        // are appended in series order.
        for (QBarSet* set : static_cast<QBarSeries*>(series)->barSets()) {
            if (set->label() != name) continue;
            for (qsizetype i = 0; i < set->count(); ++i) values.push_back(set->at(i));
        }
    }
    return values;
}

// Shown, the page reads a seeded history off the window's thread and shows what it holds.
TEST_F(ProgressStatisticsTest, StatisticsPageShowsTheSeededHistory) {
    test::TempDir dir;
    const auto file = dir.Path() / marketing::kHistoryFileName;
    {
        marketing::HistoryDb db;
        ASSERT_TRUE(db.OpenForWriting(file));
        // The run id is dereferenced without a check; ASSERT_TRUE guards only the open.
        std::int64_t run = *db.BeginRun(0);
        std::vector<marketing::HistoryWrite> writes;
        using domain::AnswerAction;
        using domain::EventKind;
        // The helper records one handled event with its row, time, kind and action. A non-empty
        // sent text also marks the detail as Sent.
        const auto event = [&](std::size_t row, std::int64_t ms, EventKind kind,
                               AnswerAction action, const char* sent) {
            marketing::EventWrite e;
            e.timeMs = ms;
            e.entry.id = row;
            e.entry.event.kind = kind;
            e.entry.action = action;
            if (*sent != '\0') e.entry.detail = domain::AnswerDetail::Sent;
            e.entry.detailValue = sent;
            e.entry.status = domain::EventStatus::Handled;
            writes.emplace_back(e);
        };
        // Three events fall on day 5, the test's "today": texts at 9:15 and 9:30 and a friend
        // request at 11:00. A fourth, a text, falls on day 3. Today counts 2 received because the
        // friend request is not a message; the seven days count 3.
        event(0, LocalMs(5, 9, 15), EventKind::Text, AnswerAction::Reply, "九块九");
        event(1, LocalMs(5, 9, 30), EventKind::Text, AnswerAction::None, "");
        event(2, LocalMs(5, 11, 0), EventKind::FriendRequest, AnswerAction::FriendAccepted,
              "你好！");
        event(3, LocalMs(3, 20, 0), EventKind::Text, AnswerAction::None, "");
        // Sends at 10:00, 10:01 and 10:02 with the third refused give 2 successes and 1 failure,
        // all in hour 10.
        for (int i = 0; i < 3; ++i) {
            marketing::SendWrite send;
            send.timeMs = LocalMs(5, 10, i);
            send.outcome = i == 2 ? "refused" : "ok";
            writes.emplace_back(send);
        }
        ASSERT_TRUE(db.Apply(writes, run));
    }
    // Now: 5 January 2024, 12:00 in UTC+8.
    clock.Advance(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::milliseconds(LocalMs(5, 12, 0)) - test::kTestClockStart.time_since_epoch()));
    MainWindowHooks hooks;
    // The file path is captured by value, and each read takes the clock's current time as its
    // "now".
    hooks.readStatistics = [file, this] { return marketing::ReadHistoryStats(file, clock.Now()); };
    MainWindow& main = Open(std::move(hooks));
    main.show();
    StatisticsPage& page = main.Statistics();
    // Applied tells the test when the read, done off the window's thread, has reached the page.
    QSignalSpy applied(&page, &StatisticsPage::Applied);
    // Showing tab 4 is what starts the read.
    main.Controls().tabs->setCurrentIndex(4);
    ASSERT_EQ(main.Controls().tabs->tabText(4), QStringLiteral("运行统计"));
    ASSERT_TRUE(test::Eventually([&] {
        QApplication::processEvents();
        return applied.count() > 0;
    }));

    EXPECT_EQ(FindNamed<QLabel>(main, "统计_今天")->text(),
              QStringLiteral("今天（按小时）：收到消息 2 · 已回复 1 · 同意好友 1 · 群发成功 2 · "
                             "群发失败 1（被拒绝 1）"));
    EXPECT_EQ(FindNamed<QLabel>(main, "统计_近7天")->text(),
              QStringLiteral("近 7 天（按天）：收到消息 3 · 已回复 1 · 同意好友 1 · 群发成功 2 · "
                             "群发失败 1（被拒绝 1）"));
    auto* today = FindNamed<QChartView>(main, "统计_今天图表");
    // There are 24 hourly buckets; both 9:15 and 9:30 land in index 9.
    std::vector<qreal> received(24, 0);
    received[9] = 2;
    EXPECT_EQ(Bars(today, QStringLiteral("收到消息")), received);
    std::vector<qreal> sent(24, 0);
    sent[10] = 2;
    EXPECT_EQ(Bars(today, QStringLiteral("群发成功")), sent);
    auto* week = FindNamed<QChartView>(main, "统计_近7天图表");
    // The days run oldest first: index 6 is day 5 with 2 messages, and index 4 is day 3 with 1.
    EXPECT_EQ(Bars(week, QStringLiteral("收到消息")), (std::vector<qreal>{0, 0, 0, 0, 1, 0, 2}));

    // Shown again, it reads again: a send recorded meanwhile is counted.
    main.Controls().tabs->setCurrentIndex(0);
    {
        marketing::HistoryDb db;
        ASSERT_TRUE(db.OpenForWriting(file));
        std::int64_t run = *db.BeginRun(0);
        marketing::SendWrite send;
        send.timeMs = LocalMs(5, 11, 30);
        send.outcome = "ok";
        ASSERT_TRUE(db.Apply({send}, run));
    }
    // The count is taken before the tab is shown again, so the wait below needs a new Applied.
    const int before = applied.count();
    main.Controls().tabs->setCurrentIndex(4);
    ASSERT_TRUE(test::Eventually([&] {
        QApplication::processEvents();
        return applied.count() > before;
    }));
    // The send at 11:30 lands in bucket 11.
    EXPECT_EQ(Bars(today, QStringLiteral("群发成功"))[11], 1);

    // Both charts say what their bars are, with the counts above them, and a bar under the
    // pointer says its value.
    for (QChartView* chart : {today, week}) {
        EXPECT_TRUE(chart->chart()->legend()->isVisible()) << chart->objectName().toStdString();
        auto* series = static_cast<QBarSeries*>(chart->chart()->series().constFirst());
        EXPECT_TRUE(series->isLabelsVisible());
        EXPECT_EQ(series->labelsPosition(), QAbstractBarSeries::LabelsOutsideEnd);
    }
    auto* todaySeries = static_cast<QBarSeries*>(today->chart()->series().constFirst());
    // The fourth set is the one the tooltip names 群发成功.
    QBarSet* sentSet = todaySeries->barSets().at(3);
    // Emitting hovered directly stands in for the pointer: bar 10 is hour 10, holding 2.
    emit todaySeries->hovered(true, 10, sentSet);
    EXPECT_EQ(today->toolTip(), QStringLiteral("10 时 · 群发成功：2"));
    emit todaySeries->hovered(false, 10, sentSet);
    EXPECT_TRUE(today->toolTip().isEmpty());
    auto* weekSeries = static_cast<QBarSeries*>(week->chart()->series().constFirst());
    // Index 6 of the week chart is today, holding 2 messages.
    emit weekSeries->hovered(true, 6, weekSeries->barSets().at(0));
    EXPECT_TRUE(week->toolTip().endsWith(QStringLiteral(" · 收到消息：2")))
        << week->toolTip().toStdString();
    // Round steps, with room above the highest bar (2) for its count.
    auto* counts = qobject_cast<QValueAxis*>(today->chart()->axes(Qt::Vertical).constFirst());
    ASSERT_NE(counts, nullptr);
    // A top of 3 with 4 ticks gives steps of 1 (0, 1, 2, 3), one step above the highest bar of 2.
    EXPECT_EQ(counts->max(), 3);
    EXPECT_EQ(counts->tickCount(), 4);
    // Every third hour is named on the hour axis, none elided.
    auto* hours = qobject_cast<QCategoryAxis*>(today->chart()->axes(Qt::Horizontal).constFirst());
    ASSERT_NE(hours, nullptr);
    EXPECT_EQ(hours->categoriesLabels(), QStringList({"0", "3", "6", "9", "12", "15", "18", "21"}));
}

// Steps of 1, 2 or 5 times a power of ten, at most four, from 0 to a top that holds the value.
TEST(StatisticsAxisTest, ValueAxesStepRoundly) {
    // Each case pairs a largest value with its expected top and tick count. For example, 46 gives
    // top 60 with 4 ticks, a step of 20. 5 gives 6 with 4 ticks, a step of 2. 999 gives 1000 with
    // 3 ticks, a step of 500. 0 still gets a top of 1.
    const std::pair<std::int64_t, RoundAxis> cases[] = {
        {0, {1, 2}},      {1, {1, 2}},       {3, {3, 4}},         {4, {4, 5}},
        {5, {6, 4}},      {11, {15, 4}},     {46, {60, 4}},       {101, {150, 4}},
        {999, {1000, 3}}, {1000, {1000, 3}}, {12345, {15000, 4}},
    };
    for (const auto& [largest, expected] : cases) {
        const RoundAxis axis = RoundAxisFor(largest);
        EXPECT_EQ(axis, expected) << largest << " → " << axis.top << "/" << axis.ticks;
        EXPECT_GE(axis.top, largest);
        // The step is the top divided by the gaps between ticks, and multiplying back must give
        // the top exactly, so no step is fractional.
        const std::int64_t step = axis.top / (axis.ticks - 1);
        EXPECT_EQ(step * (axis.ticks - 1), axis.top);
    }
}

}  // namespace
}  // namespace wxp::gui
