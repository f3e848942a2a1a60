// The desktop program wired to a Program, against the demo's simulated service, offscreen.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "domain/contacts.h"
#include "gui/desktop_app.h"
#include "gui/main_window.h"
#include "gui/pacing_dialog.h"
#include "gui/phone_window.h"
#include "gui/schedule_dialog.h"
#include "gui/tray.h"
#include "gui_test_support.h"
#include "program/demo.h"
#include "sim/account.h"
#include "sim/service.h"
#include "support/test_clocks.h"
#include "views/event_log_row.h"

namespace wxp::gui {
namespace {

using namespace std::chrono_literals;
using testing::App;
using testing::ScriptedDialogs;

// Runs the window's events until `condition` holds.
bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 20s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QApplication::processEvents();
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

template <typename T>
T* Find(QWidget& in, const char* name) {
    T* found = in.findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

class DesktopDemoTest : public ::testing::Test {
  protected:
    DesktopDemoTest()
        : dir_(std::filesystem::temp_directory_path() /
               ("wxp-desktop-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)))) {
        App();
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        demo_ = std::make_unique<program::Demo>(dir_, 2s);
        EXPECT_EQ(demo_->Prepare(), "");
        Reopen();
    }
    // A new desktop program over the same data directory and service: a restart.
    void Reopen(bool trayAvailable = false) {
        if (app_) {
            EXPECT_TRUE(app_->Shutdown());
        }
        app_.reset();
        program::Config config;
        config.keepSession = keepSession_;
        config.pacing.jitterPercent = jitterPercent_;
        program::ProgramSetup setup = demo_->Setup(config);
        setup.applyCpuAffinity = false;
        DesktopOptions options;
        options.demo = demo_.get();
        options.dialogs = &dialogs_;
        options.trayAvailable = trayAvailable;
        app_ = std::make_unique<DesktopApp>(std::move(setup), options, clock_);
    }
    ~DesktopDemoTest() override {
        app_.reset();
        demo_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    std::string Prompt() {
        return Find<QPlainTextEdit>(Main(), "提示框")->toPlainText().toStdString();
    }
    MainWindow& Main() { return app_->Window(); }
    PhoneWindow& Phone() { return *app_->Phone(); }
    sim::Service& Service() { return demo_->Service(); }
    void Click(QWidget& in, const char* name) { Find<QPushButton>(in, name)->click(); }

    // Scans and confirms on the phone, then waits until the window shows the loaded lists.
    void SignIn() {
        // After a restart the service still knows the code of the last login.
        ASSERT_TRUE(PumpUntil([&] {
            return !Service().CurrentUuid().empty() && Service().CurrentUuid() != signedIn_;
        }));
        signedIn_ = Service().CurrentUuid();
        Click(Phone(), PhoneWindow::kScan);
        Click(Phone(), PhoneWindow::kConfirm);
        ASSERT_TRUE(PumpUntil([&] {
            return Prompt().find("加载完成！共计：") != std::string::npos &&
                   !app_->Program().Session().LoginInProgress;
        })) << Prompt();
        Main().FlushPending();
    }

    int LogRowsOfKind(const std::string& kind, const std::string& content = {}) {
        views::TableModel& log = app_->State().eventLog;
        int count = 0;
        for (std::size_t i = 0; i < log.RowCount(); ++i) {
            const auto row = views::EventLogRow::FromCells(log.Row(i));
            if (row.kind == kind && (content.empty() || row.content == content)) ++count;
        }
        return count;
    }

    // Waits in real time; each wait also spares the CPU a little.
    test::InstantClock clock_{test::kTestClockStart, std::chrono::microseconds(500)};
    ScriptedDialogs dialogs_;
    std::filesystem::path dir_;
    std::unique_ptr<program::Demo> demo_;
    std::unique_ptr<DesktopApp> app_;
    std::string signedIn_;  // the code of the last login
    // Of the next Reopen: a scan at every start and waits exactly as configured, unless a test
    // about the kept session or the pacing asks otherwise.
    bool keepSession_ = false;
    int jitterPercent_ = 0;
};

// The phone's window goes beside the main window, never over it: where neither side has room,
// the main window moves to the screen's left edge and the phone narrows into the room right of
// it. Only a screen too narrow for both puts it over the main window; it is never off the screen.
TEST(PhoneWindowPlaceTest, BesideTheMainWindowNeverOverItAndAlwaysOnScreen) {
    const QSize phone(440, 680);
    const int narrowest = 260;
    struct Case {
        const char* what;
        QRect screen;
        QRect main;
        QPoint mainAt;
        QRect expected;
    };
    const Case cases[] = {
        {"wide screen: right of it",
         {0, 0, 1920, 1050},
         {50, 50, 760, 640},
         {50, 50},
         {822, 50, 440, 680}},
        {"no room right, room left",
         {0, 0, 1920, 1050},
         {1000, 50, 760, 640},
         {1000, 50},
         {548, 50, 440, 680}},
        {"1280 x 800: the main window moves left",
         {0, 0, 1280, 770},
         {260, 65, 760, 640},
         {0, 65},
         {772, 65, 440, 680}},
        {"1024 x 768: the phone narrows",
         {0, 0, 1024, 740},
         {50, 50, 760, 640},
         {0, 50},
         {764, 50, 260, 680}},
        {"bottom kept on the screen",
         {0, 0, 1280, 720},
         {0, 300, 760, 640},
         {0, 300},
         {772, 40, 440, 680}},
        {"second screen to the right",
         {1920, 0, 1280, 1024},
         {1970, 40, 760, 640},
         {1970, 40},
         {2742, 40, 440, 680}},
        {"screen narrower than both: over it",
         {0, 0, 800, 600},
         {0, 0, 760, 640},
         {0, 0},
         {360, 0, 440, 680}},
    };
    for (const Case& c : cases) {
        const SideBySide placed = PlaceSideBySide(c.screen, c.main, phone, narrowest);
        EXPECT_EQ(placed.main, c.mainAt) << c.what;
        EXPECT_EQ(placed.phone, c.expected) << c.what;
        const QRect main(placed.main, c.main.size());
        if (c.screen.width() >= c.main.width() + narrowest) {
            EXPECT_FALSE(main.intersects(placed.phone)) << c.what;
        }
        EXPECT_GE(placed.phone.y(), c.screen.top()) << c.what;
    }
}

TEST_F(DesktopDemoTest, StartIsRefusedBeforeLoginThenStartsAndStopsTheEngine) {
    app_->Start();
    ASSERT_TRUE(Main().isVisible());
    ASSERT_TRUE(Phone().isVisible());
    auto* start = Find<QPushButton>(Main(), "开始按钮");

    start->click();
    Main().FlushPending();
    EXPECT_NE(Prompt().find("请先扫描二维码登录！"), std::string::npos);
    EXPECT_TRUE(start->isEnabled());
    EXPECT_EQ(app_->State().model.running.Answering(), domain::AnsweringState::Off);

    SignIn();
    // The demo account's lists reach the views.
    EXPECT_GT(Find<QTableView>(Main(), "好友超级列表框")->model()->rowCount(), 30);
    EXPECT_GE(Find<QTableView>(Main(), "群超级列表框")->model()->rowCount(), 4);

    start->click();
    ASSERT_TRUE(PumpUntil([&] { return !start->isEnabled(); }));
    EXPECT_EQ(app_->State().model.running.Answering(), domain::AnsweringState::Running);
    EXPECT_NE(Prompt().find("开始运行！"), std::string::npos);

    // A keyword message typed on the phone is answered by the seeded flow.
    const std::string lin(sim::sample::kFriendLin);
    auto* chosen = Find<QComboBox>(Phone(), PhoneWindow::kFriend);
    chosen->setCurrentIndex(chosen->findText(QStringLiteral("林小雨"), Qt::MatchStartsWith));
    Find<QLineEdit>(Phone(), PhoneWindow::kText)
        ->setText(QString::fromUtf8(program::kDemoPriceQuestion.data()));
    Click(Phone(), PhoneWindow::kSendText);
    EXPECT_TRUE(PumpUntil([&] {
        for (const sim::SentText& t : Service().SentTexts())
            if (t.to == lin && t.content == program::kDemoPriceAnswer) return true;
        return false;
    }));

    Click(Main(), "停止");
    ASSERT_TRUE(PumpUntil([&] { return start->isEnabled(); }));
    EXPECT_EQ(app_->State().model.running.Answering(), domain::AnsweringState::Off);
    EXPECT_TRUE(app_->Shutdown());
}

TEST_F(DesktopDemoTest, PhoneButtonsReachTheServiceAndShowInTheEventLog) {
    app_->Start();
    SignIn();

    Click(Phone(), PhoneWindow::kSendPicture);
    Click(Phone(), PhoneWindow::kRedPacket);
    Find<QLineEdit>(Phone(), PhoneWindow::kRequestName)->setText(QStringLiteral("路人甲"));
    Click(Phone(), PhoneWindow::kFriendRequest);
    Find<QLineEdit>(Phone(), PhoneWindow::kText)->setText(QStringLiteral("周末一起爬山吗"));
    Click(Phone(), PhoneWindow::kGroupPost);

    EXPECT_TRUE(PumpUntil([&] {
        return LogRowsOfKind("收到消息", "[图片]") == 1 && LogRowsOfKind("收到红包") == 1 &&
               LogRowsOfKind("申请加好友") == 1;
    }));
    // Group chat is not logged; the post reaches the program in a message sync.
    EXPECT_TRUE(PumpUntil([&] {
        for (const sim::RecordedRequest& r : Service().RequestsTo("webwxsync"))
            if (r.reply.find("周末一起爬山吗") != std::string::npos) return true;
        return false;
    }));

    Click(Phone(), PhoneWindow::kSignOut);
    EXPECT_FALSE(Service().SignedIn());
    // The program notices the sign-out and offers a new code.
    const std::string firstCode = Service().CurrentUuid();
    EXPECT_TRUE(PumpUntil(
        [&] { return Service().CurrentUuid() != firstCode && !Service().CurrentUuid().empty(); }));
}

// After a restart the event log shows the last run's rows, greyed, before anything new comes;
// the engine's own log starts empty, so none of them is acted on again.
TEST_F(DesktopDemoTest, TheEventLogShowsTheLastRunsRowsAfterARestart) {
    app_->Start();
    SignIn();
    Click(Phone(), PhoneWindow::kRedPacket);
    ASSERT_TRUE(PumpUntil([&] { return LogRowsOfKind("收到红包") == 1; }));
    // The row is in the history once it is shown; the shutdown commits what is queued.
    clock_.Advance(1min);
    Reopen();
    app_->Start();
    auto* log = Find<QTableView>(Main(), "日志超级列表框");
    ASSERT_TRUE(PumpUntil([&] { return log->model()->rowCount() == 1; }))
        << log->model()->rowCount();
    const QModelIndex kind = log->model()->index(0, views::EventLogRow::kKind);
    EXPECT_EQ(kind.data().toString(), QStringLiteral("收到红包"));
    EXPECT_TRUE(kind.data(Qt::ForegroundRole).isValid()) << "shown as from earlier";
    EXPECT_EQ(app_->State().eventLog.RowCount(), 0u);
}

TEST_F(DesktopDemoTest, AnExpiredCodeIsReplacedByAFreshOne) {
    app_->Start();
    ASSERT_TRUE(PumpUntil([&] { return !Service().CurrentUuid().empty(); }));
    const std::string expired = Service().CurrentUuid();
    Click(Phone(), PhoneWindow::kExpire);
    EXPECT_TRUE(PumpUntil([&] {
        for (const sim::RecordedRequest& r : Service().RequestsTo("login"))
            if (r.reply.find("window.code=400") != std::string::npos) return true;
        return false;
    }));
    // The program offers a new code, which the phone can scan.
    EXPECT_TRUE(PumpUntil(
        [&] { return !Service().CurrentUuid().empty() && Service().CurrentUuid() != expired; }));
    EXPECT_TRUE(Service().Scan());
}

// What the user set in the window, ticked and started comes back after a restart: the controls
// before any login, the ticks by name after it, and the engine started again with one line.
// The first run ends at once after the ticks, often before the login's after-work has run.
TEST_F(DesktopDemoTest, SettingsTicksAndRunningWorkSurviveARestart) {
    app_->Start();
    SignIn();
    // The user ticks once the login has settled: the login's first sync may still refresh the
    // group rows it names.
    ASSERT_TRUE(PumpUntil([&] { return !app_->Program().Session().LoginInProgress; }));
    auto* rounds = Find<QLineEdit>(Main(), "b_循环次数");
    rounds->selectAll();
    QTest::keyClicks(rounds, QStringLiteral("7"));
    QTest::keyClick(rounds, Qt::Key_Return);
    QLineEdit* interval = Find<QComboBox>(Main(), "c_发送间隔时间")->lineEdit();
    ASSERT_NE(interval, nullptr);
    interval->selectAll();
    QTest::keyClicks(interval, QStringLiteral("360"));
    QTest::keyClick(interval, Qt::Key_Return);
    Find<QCheckBox>(Main(), "a_同意加好友选择框")->click();
    domain::ContactList& groups = app_->State().model.groups;
    ASSERT_GE(groups.Count(), 3u);
    groups.SetTicked(0, true);
    groups.SetTicked(2, true);
    const std::vector<std::string> ticked = {groups.At(0)->name, groups.At(2)->name};
    Click(Main(), "开始按钮");
    ASSERT_TRUE(PumpUntil([&] { return !Find<QPushButton>(Main(), "开始按钮")->isEnabled(); }));

    // A restart that needs a scan: what is kept of the work shows before any login.
    keepSession_ = false;
    Reopen();
    app_->Start();
    Main().FlushPending();
    EXPECT_EQ(Find<QLineEdit>(Main(), "b_循环次数")->text(), QStringLiteral("7"));
    EXPECT_EQ(Find<QComboBox>(Main(), "c_发送间隔时间")->currentText(), QStringLiteral("360"));
    EXPECT_FALSE(Find<QCheckBox>(Main(), "a_同意加好友选择框")->isChecked());
    EXPECT_TRUE(Find<QPushButton>(Main(), "开始按钮")->isEnabled())
        << "nothing runs before a login";
    EXPECT_EQ(Prompt().find("已恢复上次的运行状态"), std::string::npos);

    SignIn();
    ASSERT_TRUE(PumpUntil([&] {
        return Prompt().find("已恢复上次的运行状态") != std::string::npos;
    })) << Prompt();
    EXPECT_TRUE(PumpUntil([&] { return !Find<QPushButton>(Main(), "开始按钮")->isEnabled(); }));
    domain::ContactList& refilled = app_->State().model.groups;
    std::vector<std::string> tickedNow;
    // The ticks are put back on the login's own thread; the window's thread may get here first.
    EXPECT_TRUE(PumpUntil([&] {
        tickedNow.clear();
        for (const std::size_t row : refilled.TickedIndices())
            tickedNow.push_back(refilled.At(row)->name);
        return tickedNow == ticked;
    }));
    EXPECT_EQ(tickedNow, ticked);
}

// The tray tells the operator when the phone signed the program out.
// "发送节奏…" on a broadcast page and in the tray menu edits the program's one pacing; the
// values are kept and win over the configuration after a restart.
TEST_F(DesktopDemoTest, PacingDialogEditsAndKeepsItsValues) {
    jitterPercent_ = 20;
    Reopen();
    app_->Start();
    const auto openDialog = [&]() -> PacingDialog* {
        PacingDialog* dialog = nullptr;
        EXPECT_TRUE(PumpUntil([&] {
            for (PacingDialog* found :
                 Main().findChildren<PacingDialog*>(QStringLiteral("发送节奏")))
                if (found->isVisible()) dialog = found;
            return dialog != nullptr;
        }));
        return dialog;
    };
    Click(Main(), "b_发送节奏按钮");
    QPointer<PacingDialog> dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Find<QSpinBox>(*dialog, "Jitter")->value(), 20);
    Find<QSpinBox>(*dialog, "Jitter")->setValue(0);
    Find<QSpinBox>(*dialog, "DailyText")->setValue(150);
    Find<QSpinBox>(*dialog, "DailyInvite")->setValue(20);
    Find<QSpinBox>(*dialog, "BackoffSeconds")->setValue(120);
    Find<QLineEdit>(*dialog, "QuietHours")->setText(QStringLiteral("25:00-08:00"));
    Click(*dialog, "确定");
    EXPECT_TRUE(dialog->isVisible()) << "quiet hours that do not read keep the dialog open";
    EXPECT_FALSE(Find<QLabel>(*dialog, "节奏提示")->text().isEmpty());
    EXPECT_EQ(app_->Program().Pacing().Settings().jitterPercent, 20);
    Find<QLineEdit>(*dialog, "QuietHours")->setText(QStringLiteral("22:30-08:00"));
    Click(*dialog, "确定");
    ASSERT_TRUE(PumpUntil([&] { return dialog.isNull() || !dialog->isVisible(); }));

    const auto check = [&](const marketing::PacingSettings& settings) {
        EXPECT_EQ(settings.jitterPercent, 0);
        EXPECT_EQ(settings.DailyLimit(marketing::PacedAction::Text), 150);
        EXPECT_EQ(settings.DailyLimit(marketing::PacedAction::Invite), 20);
        EXPECT_EQ(settings.DailyLimit(marketing::PacedAction::Picture), 0);
        ASSERT_TRUE(settings.quietHours);
        EXPECT_EQ(settings.quietHours->ToText(), "22:30-08:00");
        EXPECT_EQ(settings.backoffSeconds, 120);
        EXPECT_EQ(app_->State().model.settings.BackoffSeconds(), 120);
    };
    check(app_->Program().Pacing().Settings());

    // The tray menu opens it with the values in force, and "取消" changes nothing.
    QAction* entry = nullptr;
    for (QAction* action : Main().Tray().Menu()->actions())
        if (action->text() == QStringLiteral("发送节奏…")) entry = action;
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Find<QSpinBox>(*dialog, "DailyText")->value(), 150);
    Find<QSpinBox>(*dialog, "DailyText")->setValue(1);
    Click(*dialog, "取消");
    ASSERT_TRUE(PumpUntil([&] { return dialog.isNull() || !dialog->isVisible(); }));
    check(app_->Program().Pacing().Settings());

    Reopen();
    app_->Start();
    check(app_->Program().Pacing().Settings());
    EXPECT_NE(Main().findChild<QPushButton*>(QStringLiteral("c_发送节奏按钮")), nullptr);
}

// "定时…" sets the program's schedules, which are kept in state.ini; the friend page counts the
// program's opt-outs, also after a restart.
TEST_F(DesktopDemoTest, ScheduleAndOptOutCountReachTheProgramAndAreKept) {
    app_->Start();
    Click(Main(), "c_定时按钮");
    ScheduleDialog* dialog = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        for (ScheduleDialog* found : Main().findChildren<ScheduleDialog*>())
            if (found->isVisible()) dialog = found;
        return dialog != nullptr;
    }));
    QWidget* friends = Find<QWidget>(*dialog, "群发好友定时");
    Find<QCheckBox>(*friends, "不定时")->setChecked(false);
    for (const char* day : {"周一", "周二", "周三", "周四", "周五"})
        Find<QCheckBox>(*friends, day)->setChecked(true);
    Find<QLineEdit>(*friends, "Times")->setText(QStringLiteral("09:30, 20:00"));
    Click(*dialog, "确定");
    const auto check = [&] {
        const auto schedule = app_->Program().Policy().Schedule(marketing::BroadcastList::Friend);
        ASSERT_TRUE(schedule);
        EXPECT_EQ(schedule->DaysKey(), "1-5");
        EXPECT_EQ(schedule->TimesKey(), "09:30,20:00");
        EXPECT_FALSE(app_->Program().Policy().Schedule(marketing::BroadcastList::Group));
    };
    check();

    auto* count = Find<QPushButton>(Main(), "c_退订人数按钮");
    EXPECT_EQ(count->text(), QStringLiteral("已退订 0 人"));
    std::thread([&] {
        app_->Program().OptOuts().TakeMessage(app_->State().model.friends, "@x", "阿杰", "退订",
                                              clock_.Now());
    }).join();
    EXPECT_TRUE(PumpUntil([&] { return count->text() == QStringLiteral("已退订 1 人"); }));

    Reopen();
    app_->Start();
    check();
    EXPECT_TRUE(PumpUntil([&] {
        return Find<QPushButton>(Main(), "c_退订人数按钮")->text() == QStringLiteral("已退订 1 人");
    }));
}

TEST_F(DesktopDemoTest, TheTrayAsksForANewLoginAfterASignOut) {
    Reopen(/*trayAvailable=*/true);
    app_->Start();
    SignIn();
    EXPECT_EQ(Main().Tray().Notifications(), 0);
    Click(Phone(), PhoneWindow::kSignOut);
    EXPECT_TRUE(PumpUntil([&] { return Main().Tray().Notifications() == 1; }));
}

}  // namespace
}  // namespace wxp::gui
