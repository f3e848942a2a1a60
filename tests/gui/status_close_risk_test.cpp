// What the window says runs (the status line, its title, the tray's tooltip, the pages while
// signed out), the question before closing while work runs, and the questions before a setting
// or a start that puts the account at risk.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTest>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "gui/dialogs.h"
#include "gui/main_window.h"
#include "gui/pacing_dialog.h"
#include "gui/progress_line.h"
#include "gui/status_line.h"
#include "gui/tab_control.h"
#include "gui/tray.h"
#include "gui_test_support.h"
#include "support/test_clocks.h"
#include "views/window_state.h"

namespace wxp::gui {
namespace {

using namespace std::chrono_literals;
using domain::BroadcastList;
using domain::SessionState;
using testing::App;
using testing::PumpUntil;
using testing::Settle;

class StatusCloseRiskTest : public ::testing::Test {
  protected:
    StatusCloseRiskTest() {
        App();
        setenv("TZ", "CST-8", 1);
        tzset();
    }

    MainWindow& Open(bool trayAvailable = false) {
        MainWindowHooks hooks;
        hooks.groupBroadcastClicked = [this](bool on) {
            calls << QStringLiteral("group %1").arg(on);
        };
        hooks.friendBroadcastClicked = [this](bool on) {
            calls << QStringLiteral("friend %1").arg(on);
        };
        hooks.quit = [this] { calls << QStringLiteral("quit"); };
        MainWindowOptions options;
        options.appTitle = QStringLiteral("助手");
        options.trayAvailable = trayAvailable;
        options.clock = &clock;
        window = std::make_unique<MainWindow>(state, store, dialogs, std::move(hooks), options);
        return *window;
    }

    template <class W>
    W* Find(const char* name) {
        return testing::FindNamed<W>(*window, name);
    }

    QString Status() { return Find<QLabel>("状态栏")->text(); }

    // Types into a number box and leaves it with Enter, as the user does.
    void Enter(QLineEdit* box, const QString& text) {
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }

    marketing::BroadcastProgress Scheduled(std::int64_t round) {
        marketing::BroadcastProgress p;
        p.list = BroadcastList::Friend;
        p.phase = marketing::BroadcastPhase::Scheduled;
        p.round = round;
        p.total = 5;
        p.resumeAt = clock.Now() + 26h;
        return p;
    }

    test::ManualClock clock;
    domain::Model model;
    views::WindowState state{model};
    testing::RecordingActions store;
    testing::ScriptedDialogs dialogs;
    QStringList calls;
    std::unique_ptr<MainWindow> window;
};

// From the start to a sign-out: the status line, the title and the tooltip follow the model;
// signed out, a page that waited for its next round says it waits for a login, and the account
// name leaves the label.
TEST_F(StatusCloseRiskTest, TheStatusSaysWhatRunsAndASignOutShowsEverywhere) {
    Open(true);
    // Wide enough for every part in full; the narrow line has its own test.
    window->resize(1500, 700);
    window->show();
    EXPECT_EQ(Status(), QStringLiteral("未登录，等待扫码 ｜ 自动回复：未开启 ｜ 群发群：未开启 ｜ "
                                       "群发好友：未开启"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("助手 - 未登录"));

    // Changes come from workers.
    std::thread([&] {
        model.account.SetName("小王");
        model.running.SetSession(SessionState::SignedIn);
        model.running.SetAnswering(domain::AnsweringState::Running);
        model.inbox.Append({{.sender = "@a", .name = "甲", .content = "在吗"},
                            {.sender = "@b", .name = "乙", .content = "价格"}});
        model.running.Set(domain::Work::FriendBroadcast, true);
    }).join();
    window->Progress(BroadcastList::Friend).OnBroadcastProgress(Scheduled(2));
    ASSERT_TRUE(PumpUntil([&] { return Status().contains(QStringLiteral("下一轮")); }))
        << Status().toStdString();
    window->FlushPending();
    EXPECT_EQ(Find<QLabel>("微信账户标签")->text(), QStringLiteral("小王"));
    EXPECT_TRUE(Status().startsWith(
        QStringLiteral("已登录：小王 ｜ 自动回复：运行中，待回复 2 条 ｜ 群发群：未开启 ｜ "
                       "群发好友：第 2 轮")))
        << Status().toStdString();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("助手 - 小王 · 自动回复中 · 群发好友第 2 轮"));
    const QString tip = window->Tray().ToolTip();
    EXPECT_TRUE(
        tip.startsWith(QStringLiteral("助手后台运行中\n已登录：小王\n自动回复：运行中，"
                                      "待回复 2 条\n群发群：未开启\n群发好友：第 2 轮")))
        << tip.toStdString();
    EXPECT_EQ(window->Tray().Icon()->toolTip(), tip);
    EXPECT_TRUE(Find<QLabel>("c_进度标签")->toolTip().contains(QStringLiteral("下一轮")));

    // The sign-out as the session handling makes it: answering held, the name gone.
    std::thread([&] {
        model.running.SetSession(SessionState::SignedOut);
        model.account.SetName({});
        model.running.HoldAnswering();
    }).join();
    ASSERT_TRUE(PumpUntil([&] { return Status().startsWith(QStringLiteral("未登录")); }));
    window->FlushPending();
    EXPECT_EQ(Find<QLabel>("微信账户标签")->text(), QStringLiteral("请先扫描上面的二维码登录"));
    const QString page = Find<QLabel>("c_进度标签")->toolTip();
    EXPECT_EQ(page, QStringLiteral("第 2 轮 · 已发送 0/5 · 已退出登录，重新登录后继续"));
    EXPECT_TRUE(Status().contains(QStringLiteral("自动回复：已暂停，重新登录后继续，待回复 2 条")))
        << Status().toStdString();
    EXPECT_FALSE(window->Tray().ToolTip().contains(QStringLiteral("下一轮")));
    EXPECT_EQ(window->windowTitle(),
              QStringLiteral("助手 - 未登录 · 自动回复暂停 · 群发好友第 2 轮"));

    // The next login: the page's last word holds again.
    model.running.SetSession(SessionState::SignedIn);
    ASSERT_TRUE(PumpUntil(
        [&] { return Find<QLabel>("c_进度标签")->toolTip().contains(QStringLiteral("下一轮")); }));
}

// A line too long for the window's width is said shorter, never cut in the middle of a part
// while a shorter form fits; the whole of it is in the tooltip.
TEST_F(StatusCloseRiskTest, ALongStatusIsShortenedToTheLine) {
    Open();
    model.account.SetName("林小雨🌼和她的小店");
    model.running.SetSession(SessionState::SignedIn);
    model.running.SetAnswering(domain::AnsweringState::Running);
    model.running.Set(domain::Work::GroupBroadcast, true);
    model.running.Set(domain::Work::FriendBroadcast, true);
    marketing::BroadcastProgress group = Scheduled(12);
    group.list = BroadcastList::Group;
    group.phase = marketing::BroadcastPhase::BackingOff;
    group.rounds = 30;
    group.sent = 1057;
    group.total = 2000;
    group.resumeAt = clock.Now() + 15min;
    window->Progress(BroadcastList::Group).Show(group);
    window->Progress(BroadcastList::Friend).Show(Scheduled(3));
    window->Status().Refresh();
    auto* label = Find<QLabel>("状态栏");
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());
    EXPECT_TRUE(label->text().contains(QStringLiteral("群发好友第 3 轮")))
        << Status().toStdString();
    EXPECT_TRUE(label->toolTip().contains(QStringLiteral("已发送 1057/2000")));
}

TEST_F(StatusCloseRiskTest, ClosingWhileWorkRunsAsksAndDoesWhatWasChosen) {
    Open(true);
    window->show();
    // Nothing runs: closing ends the program at once.
    {
        MainWindow& idle = *window;
        EXPECT_TRUE(idle.RequestClose());
        EXPECT_EQ(calls, QStringList({"quit"}));
        EXPECT_TRUE(dialogs.closeQuestions.isEmpty());
    }
    calls.clear();
    Open(true);
    window->show();
    model.running.SetSession(SessionState::SignedIn);
    model.running.SetAnswering(domain::AnsweringState::Running);
    model.inbox.Append({{.sender = "@a", .name = "甲", .content = "在吗"},
                        {.sender = "@b", .name = "乙", .content = "价格"}});
    model.running.Set(domain::Work::GroupBroadcast, true);
    model.groupRun.Set({.rounds = 2});

    dialogs.closeAnswers = {CloseChoice::Cancel, CloseChoice::HideToTray};
    window->close();
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(dialogs.closeQuestions.size(), 1);
    EXPECT_EQ(dialogs.closeQuestions[0],
              QStringLiteral("正在运行：自动回复（待回复 2 条）、群发群（第3轮），关闭后停止。\n"
                             "未回复的 2 条消息会保留：下次启动时若不用重新扫码，会接着回复；"
                             "需要重新扫码则不再回复。"));
    window->close();
    EXPECT_FALSE(window->isVisible()) << "hidden to the tray";
    EXPECT_TRUE(calls.isEmpty());

    // The tray's "关闭" asks the same.
    dialogs.closeAnswers = {CloseChoice::Close};
    QAction* close = window->Tray().Menu()->actions().last();
    ASSERT_EQ(close->text(), QStringLiteral("关闭"));
    close->trigger();
    Settle();
    EXPECT_EQ(dialogs.closeQuestions.size(), 3);
    EXPECT_EQ(calls, QStringList({"quit"}));

    // A stop signal has nobody to ask.
    calls.clear();
    Open(true);
    window->CloseNow();
    EXPECT_EQ(calls, QStringList({"quit"}));
    EXPECT_EQ(dialogs.closeQuestions.size(), 3);
}

TEST_F(StatusCloseRiskTest, TheCloseQuestionBoxHasItsThreeButtons) {
    Open();
    const std::unique_ptr<QMessageBox> box =
        MakeCloseQuestionBox(window.get(), QStringLiteral("正在运行：自动回复，关闭后停止。"));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("助手")) << "the program's name, not the status";
    const struct {
        const char* button;
        CloseChoice choice;
    } cases[] = {{"关闭", CloseChoice::Close},
                 {"最小化到托盘", CloseChoice::HideToTray},
                 {"取消", CloseChoice::Cancel}};
    for (const auto& c : cases) {
        auto* button = box->findChild<QPushButton*>(QString::fromUtf8(c.button));
        ASSERT_NE(button, nullptr) << c.button;
        EXPECT_EQ(button->text(), QString::fromUtf8(c.button));
        box->show();
        button->click();
        EXPECT_EQ(CloseChoiceOf(*box), c.choice) << c.button;
    }
    EXPECT_EQ(box->defaultButton()->objectName(), QStringLiteral("最小化到托盘"));
    EXPECT_EQ(box->escapeButton()->objectName(), QStringLiteral("取消"));
}

// Short intervals and endless rounds are taken only after a question that names the risk;
// what the user said yes to in a box is not asked again when the broadcast starts.
TEST_F(StatusCloseRiskTest, RiskySettingsAndStartsAreAskedAbout) {
    Open();
    // Shown and focused, as the user types: a completer acts only then.
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 1000));
    window->Controls().tabs->setCurrentIndex(1);
    QLineEdit* interval = Find<QComboBox>("b_发送间隔时间")->lineEdit();
    ASSERT_NE(interval, nullptr);
    interval->setFocus();
    auto* rounds = Find<QLineEdit>("b_循环次数");

    // Exactly what was typed: "3" stays "3", after the question.
    dialogs.answers = {true};
    Enter(interval, QStringLiteral("3"));
    EXPECT_EQ(state.groupInterval.Get(), "3");
    EXPECT_EQ(model.settings.IntervalSeconds(BroadcastList::Group), 3);
    ASSERT_EQ(dialogs.questions.size(), 1);
    EXPECT_TRUE(dialogs.questions[0].contains(QStringLiteral("发送间隔 3 秒，短于 60 秒")))
        << dialogs.questions[0].toStdString();
    EXPECT_TRUE(dialogs.questions[0].contains(QStringLiteral("封号")));

    // Declined: the value stays, and the box shows it again.
    Enter(interval, QStringLiteral("10"));
    EXPECT_EQ(state.groupInterval.Get(), "3");
    EXPECT_EQ(interval->text(), QStringLiteral("3"));
    EXPECT_EQ(dialogs.questions.size(), 2);
    // Safe values and values the box refuses anyway are not asked about.
    Enter(interval, QStringLiteral("90"));
    Enter(rounds, QStringLiteral("5"));
    Enter(rounds, QStringLiteral("-1"));
    EXPECT_EQ(state.groupInterval.Get(), "90");
    EXPECT_EQ(state.groupCycles.Get(), "5");
    EXPECT_EQ(dialogs.questions.size(), 2);

    dialogs.answers = {true};
    Enter(rounds, QStringLiteral("0"));
    EXPECT_EQ(state.groupCycles.Get(), "0");
    ASSERT_EQ(dialogs.questions.size(), 3);
    EXPECT_TRUE(dialogs.questions[2].contains(QStringLiteral("循环次数 0（不限制）")));

    // The group's 90 s and the endless rounds it was asked about: it starts without a word.
    Find<QCheckBox>("b_开启选择框")->click();
    EXPECT_EQ(dialogs.questions.size(), 3);
    EXPECT_EQ(calls, QStringList({"group 1"}));

    // The friend page's own 30 s is asked about at its start; declined, nothing starts.
    auto* friendOn = Find<QCheckBox>("c_开启选择框");
    friendOn->click();
    ASSERT_EQ(dialogs.questions.size(), 4);
    EXPECT_TRUE(dialogs.questions[3].startsWith(QStringLiteral("群发好友将按下面的设置开始")));
    EXPECT_TRUE(dialogs.questions[3].contains(QStringLiteral("30 秒")));
    EXPECT_FALSE(dialogs.questions[3].contains(QStringLiteral("循环次数")));
    EXPECT_FALSE(friendOn->isChecked());
    EXPECT_FALSE(state.friendBroadcastOn.Get());
    EXPECT_EQ(calls, QStringList({"group 1"}));
    dialogs.answers = {true};
    friendOn->click();
    friendOn->click();
    friendOn->click();
    EXPECT_EQ(dialogs.questions.size(), 5) << "once said yes to, not asked again";
    EXPECT_EQ(calls, QStringList({"group 1", "friend 1", "friend 0", "friend 1"}));
}

TEST_F(StatusCloseRiskTest, ThePacingDialogShowsAndSetsTheDailyLimitPerFriend) {
    marketing::PacingSettings settings;
    settings.perFriendDaily = 2;
    PacingDialog dialog(settings);
    auto* perFriend = dialog.findChild<QSpinBox*>(QStringLiteral("PerFriendDaily"));
    ASSERT_NE(perFriend, nullptr);
    EXPECT_EQ(perFriend->value(), 2);
    perFriend->setValue(5);
    EXPECT_EQ(dialog.Settings().perFriendDaily, 5);
    perFriend->setValue(0);
    EXPECT_EQ(perFriend->text(), QStringLiteral("不限"));
    EXPECT_EQ(dialog.Settings().perFriendDaily, 0);
}

}  // namespace
}  // namespace wxp::gui
