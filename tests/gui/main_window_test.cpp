// The main window's behaviour: controls bound to the core state, the buttons, the delete
// confirmations, minimising, the tray menu and closing.
#include "gui/main_window.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QConcatenateTablesProxyModel>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>

#include "domain/contacts.h"
#include "gui/content_editor.h"
#include "gui/content_list_model.h"
#include "gui/control_binder.h"
#include "gui/flow_editor.h"
#include "gui/flow_list_model.h"
#include "gui/list_model.h"
#include "gui/marketing_actions.h"
#include "gui/tray.h"
#include "gui_test_support.h"
#include "marketing/list_commands.h"
#include "support/temp_dir.h"
#include "views/event_log_row.h"

namespace wxp::gui {
namespace {

using testing::App;
using testing::Settle;

// Types text key by key, as a user would; QTest::keyClicks only knows ASCII.
void Type(QWidget* widget, const QString& text) {
    // Each character is sent with Key_unknown and the character as the event text, so the widget
    // inserts the text rather than acting on a key code. Iterating a QString yields UTF-16 units,
    // which is enough for the BMP text typed here.
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Each test opens its own window through Open, after choosing dialog answers or core contents.
// window is declared last, so it is destroyed before the state, store and dialogs it refers to.
class MainWindowTest : public ::testing::Test {
  protected:
    MainWindowTest() { App(); }

    // Builds the window with hooks that log each call, in order, to calls, so a test can compare
    // the whole sequence. Only readEarlierLog is taken from extra; its other hooks are ignored.
    MainWindow& Open(bool trayAvailable = false, MainWindowHooks extra = {}) {
        // Hooks in order: start, stop, group broadcast toggle, friend broadcast toggle, quit and
        // export. A bool given to QString::arg prints as 1 or 0, so ticking the group box on is
        // logged as "group 1".
        MainWindowHooks hooks{[this] { calls << QStringLiteral("start"); },
                              [this] { calls << QStringLiteral("stop"); },
                              [this](bool on) { calls << QStringLiteral("group %1").arg(on); },
                              [this](bool on) { calls << QStringLiteral("friend %1").arg(on); },
                              [this] { calls << QStringLiteral("quit"); },
                              [this](const std::string& file, std::function<void(bool)> done) {
                                  // The export hook only records the file and keeps the completion
                                  // callback. The test later answers it, from any thread, or drops
                                  // it.
                                  exported.push_back(file);
                                  exportDone.push_back(std::move(done));
                              }};
        hooks.readEarlierLog = std::move(extra.readEarlierLog);
        // Calling Open again, as the delete-button cases do, builds the new window before
        // unique_ptr assignment destroys the old one.
        window =
            std::make_unique<MainWindow>(state, store, dialogs, std::move(hooks),
                                         MainWindowOptions{QStringLiteral("助手"), trayAvailable});
        return *window;
    }

    template <class W>
    W* Find(const char* name) {
        // Searches the current window, so Open must have run first.
        return testing::FindNamed<W>(*window, name);
    }

    // Making a row current in the view selects it. The bound list passes that selection to the
    // core, which the delete buttons then act on.
    void Select(const char* listName, int row) {
        auto* view = Find<QTableView>(listName);
        view->setCurrentIndex(view->model()->index(row, 0));
    }

    domain::Model stateModel;

    views::WindowState state{stateModel};
    testing::RecordingActions store;
    testing::ScriptedDialogs dialogs;
    // Hook calls as logged by the lambdas in Open, oldest first.
    QStringList calls;
    // File names handed to the export hook, one per export started.
    std::vector<std::string> exported;
    // The answers the exports are waiting for, in the order they were started.
    std::vector<std::function<void(bool)>> exportDone;
    std::unique_ptr<MainWindow> window;
};

// Covers check boxes, the free text box, the validated number box and the editable interval combo,
// each read into the core state.
TEST_F(MainWindowTest, UserEditsReachTheCoreAndBroadcastBoxesCallTheirHooks) {
    Open();
    // The pages' own 30 s (and the group's endless rounds) are asked about once, when each
    // starts; so is the 45 s typed below.
    dialogs.answers = {true, true, true};
    // The box starts ticked, so one click turns auto-accept off.
    Find<QCheckBox>("a_同意加好友选择框")->click();
    EXPECT_FALSE(state.autoAcceptFriends.Get());

    // This box starts unticked. The click turns group broadcasting on and calls the group hook
    // with true.
    Find<QCheckBox>("b_开启选择框")->click();
    EXPECT_TRUE(state.groupBroadcastOn.Get());
    // Two clicks give two hook calls, on then off, and the state ends off.
    Find<QCheckBox>("c_开启选择框")->click();
    Find<QCheckBox>("c_开启选择框")->click();
    EXPECT_FALSE(state.friendBroadcastOn.Get());
    EXPECT_EQ(calls, QStringList({"group 1", "friend 1", "friend 0"}));

    auto* greeting = Find<QLineEdit>("a_发送消息编辑框");
    // The greeting box is written through on every key: after typing, the state already holds the
    // whole text.
    greeting->clear();
    Type(greeting, QStringLiteral("欢迎光临"));
    EXPECT_EQ(state.greeting.Get(), "欢迎光临");

    auto* rounds = Find<QLineEdit>("c_循环次数");
    rounds->selectAll();
    // Keys alone do not commit a number box; the state keeps its initial "1" until Return.
    QTest::keyClicks(rounds, QStringLiteral("25"));
    // A number box is read when the user is done with it.
    EXPECT_EQ(state.friendCycles.Get(), "1");
    QTest::keyClick(rounds, Qt::Key_Return);
    EXPECT_EQ(state.friendCycles.Get(), "25");
    // What cannot be used is refused, said, and the box shows the last valid value again.
    rounds->selectAll();
    // -3 is refused: the state keeps 25, the box reverts to 25, and the prompt gets a message
    // naming the typed text and the rule (an integer not below 0).
    QTest::keyClicks(rounds, QStringLiteral("-3"));
    QTest::keyClick(rounds, Qt::Key_Return);
    EXPECT_EQ(state.friendCycles.Get(), "25");
    EXPECT_EQ(rounds->text(), QStringLiteral("25"));
    EXPECT_NE(state.prompt.Text().find("群发好友的循环次数“-3”无效：请填写不小于0的整数\r\n"),
              std::string::npos);

    auto* interval = Find<QComboBox>("b_发送间隔时间");
    // Each of the three bad values, including 0, is refused for the interval, whose rule is at
    // least 1 second unlike the cycle count's at least 0. The box reverts to 30 and the prompt
    // names the typed text.
    for (const QString& typed :
         {QStringLiteral("abc"), QStringLiteral("0"), QStringLiteral("-1")}) {
        interval->lineEdit()->selectAll();
        QTest::keyClicks(interval->lineEdit(), typed);
        QTest::keyClick(interval->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(state.groupInterval.Get(), "30") << typed.toStdString();
        EXPECT_EQ(interval->currentText(), QStringLiteral("30"));
        EXPECT_NE(state.prompt.Text().find("群发群的发送间隔时间“" + typed.toStdString() +
                                           "”无效：请填写不小于1的整数秒\r\n"),
                  std::string::npos);
    }
    interval->lineEdit()->selectAll();
    // 45 is a valid whole number, so the state takes it though it is not one of the four items.
    QTest::keyClicks(interval->lineEdit(), QStringLiteral("45"));
    QTest::keyClick(interval->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(state.groupInterval.Get(), "45");
    // Down moves the combo to another item. After Settle, the state and the shown text must agree,
    // whichever item it is.
    QTest::keyClick(interval, Qt::Key_Down);  // picks the next item of the list
    Settle();
    EXPECT_EQ(QString::fromStdString(state.groupInterval.Get()), interval->currentText());

    // Echoes of the user's own writes must not undo what was typed since.
    Settle();
    // The text typed earlier is still shown after Settle, even though the writes made while typing
    // came back to the box.
    EXPECT_EQ(greeting->text(), QStringLiteral("欢迎光临"));
}

// Every write comes from another thread, joined before Settle. The widgets may only change once
// the GUI thread processes the queued updates.
TEST_F(MainWindowTest, ChangesMadeByWorkersShowInTheControls) {
    Open();
    // A 40×30 PNG encoded in memory gives the picture control real image bytes; the label must
    // then show a pixmap of that size.
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::black);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");

    // The whole batch runs on one worker thread, covering every kind of control: picture, label
    // text, button flag, check box, number boxes and prompt.
    std::thread([&] {
        state.picture.Set(png.toStdString());
        state.accountLabel.Set("小明");
        state.startButtonEnabled.Set(false);
        state.groupBroadcastOn.Set(true);
        state.friendCycles.Set("3");
        state.friendInterval.Set("60");
        state.AppendPrompt("第一行\r\n");
        state.AppendPrompt("第二行\r\n");
    }).join();
    Settle();

    const QPixmap shown = Find<QLabel>("图片框1")->pixmap();
    EXPECT_EQ(shown.size(), QSize(40, 30));
    EXPECT_EQ(Find<QLabel>("微信账户标签")->text(), QStringLiteral("小明"));
    EXPECT_FALSE(Find<QPushButton>("开始按钮")->isEnabled());
    EXPECT_TRUE(Find<QCheckBox>("b_开启选择框")->isChecked());
    EXPECT_EQ(Find<QLineEdit>("c_循环次数")->text(), QStringLiteral("3"));
    EXPECT_EQ(Find<QComboBox>("c_发送间隔时间")->currentText(), QStringLiteral("60"));
    auto* prompt = Find<QPlainTextEdit>("提示框");
    // Each "\r\n" the core appends shows as a single "\n".
    EXPECT_EQ(prompt->toPlainText(), QStringLiteral("第一行\n第二行\n"));

    // The engine empties the box and goes on writing; a picture that cannot be read clears.
    std::thread([&] {
        // Clear then Append leaves only the new line shown. Bytes that are no image clear the
        // pixmap instead of keeping the old picture.
        state.prompt.Clear();
        state.AppendPrompt("第三行\r\n");
        state.picture.Set("not an image");
        state.startButtonEnabled.Set(true);
    }).join();
    Settle();
    EXPECT_EQ(prompt->toPlainText(), QStringLiteral("第三行\n"));
    EXPECT_TRUE(Find<QLabel>("图片框1")->pixmap().isNull());
    EXPECT_TRUE(Find<QPushButton>("开始按钮")->isEnabled());
}

// Every control the core keeps for the window is shown by the widget of its layout name, and a
// change the core makes reaches that widget: a control added to the state without a widget, or
// with one that cannot show it, fails here.
TEST_F(MainWindowTest, EveryControlOfTheStateIsShownByItsWidget) {
    // Walks every control the core state lists, changes it through the core, and checks that the
    // widget named after it shows the change.
    Open();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Any PNG that decodes will do; the check is only that the label's pixmap stops being null.
    QImage(8, 8, QImage::Format_RGB32).save(&buffer, "PNG");

    for (views::Control* control : state.Controls()) {
        SCOPED_TRACE(control->Name());
        const QString name = QString::fromStdString(control->Name());
        QWidget* widget = window->findChild<QWidget*>(name);
        // Counter controls are not required to have a widget of their name, so they are skipped
        // before the null check.
        if (control->GetKind() == views::Control::Kind::Counter) continue;
        ASSERT_NE(widget, nullptr);
        switch (control->GetKind()) {
            case views::Control::Kind::CheckBox: {
                auto& box = static_cast<views::BoolControl&>(*control);
                box.Set(!box.Get());
                // FlushPending applies the queued change on this thread, so the widget can be
                // checked without running the event loop.
                window->FlushPending();
                ASSERT_NE(qobject_cast<QCheckBox*>(widget), nullptr);
                EXPECT_EQ(qobject_cast<QCheckBox*>(widget)->isChecked(), box.Get());
                break;
            }
            case views::Control::Kind::Flag: {
                auto& flag = static_cast<views::BoolControl&>(*control);
                flag.Set(!flag.Get());
                window->FlushPending();
                // A flag control drives whether its widget is enabled, whatever the widget's kind.
                EXPECT_EQ(widget->isEnabled(), flag.Get());
                break;
            }
            case views::Control::Kind::Text: {
                auto& text = static_cast<views::TextControl&>(*control);
                // The number boxes take only numbers.
                const QString value =
                    text.Validated() ? QStringLiteral("42") : QStringLiteral("42 绑定");
                text.Set(value.toStdString());
                window->FlushPending();
                // Text may be shown by a line edit, a combo box or a label; shown stays empty for
                // any other kind, which fails the comparison.
                QString shown;
                if (auto* edit = qobject_cast<QLineEdit*>(widget)) shown = edit->text();
                if (auto* combo = qobject_cast<QComboBox*>(widget)) shown = combo->currentText();
                if (auto* label = qobject_cast<QLabel*>(widget)) shown = label->text();
                EXPECT_EQ(shown, value);
                break;
            }
            case views::Control::Kind::Picture:
                static_cast<views::PictureControl&>(*control).Set(png.toStdString());
                window->FlushPending();
                ASSERT_NE(qobject_cast<QLabel*>(widget), nullptr);
                EXPECT_FALSE(qobject_cast<QLabel*>(widget)->pixmap().isNull());
                break;
            case views::Control::Kind::Prompt:
                static_cast<views::PromptBox&>(*control).Append("绑定\r\n");
                window->FlushPending();
                ASSERT_NE(qobject_cast<QPlainTextEdit*>(widget), nullptr);
                EXPECT_TRUE(qobject_cast<QPlainTextEdit*>(widget)->toPlainText().contains(
                    QStringLiteral("绑定")));
                break;
            case views::Control::Kind::List: {
                auto* view = qobject_cast<QTableView*>(widget);
                ASSERT_NE(view, nullptr);
                // The view's model must be a ListModel over this very control, compared by
                // address.
                auto* model = qobject_cast<ListModel*>(view->model());
                // The event log shows its list below the earlier runs' rows.
                if (auto* both = qobject_cast<QConcatenateTablesProxyModel*>(view->model()))
                    model = qobject_cast<ListModel*>(both->sourceModels().constLast());
                ASSERT_NE(model, nullptr);
                EXPECT_EQ(static_cast<views::Control*>(&model->List()), control);
                break;
            }
            case views::Control::Kind::Counter:
                break;
        }
    }
}

// A window whose layout lacks a control's widget, has two, or has one of the wrong type does not
// start, and says which control it is.
TEST_F(MainWindowTest, BindingFailsLoudlyOnAMissingOrUnfitWidget) {
    // Each case builds a bare widget with the main layout and spoils it. Binding must then throw a
    // logic_error whose message contains the case's expected text.
    App();
    struct Case {
        const char* what;
        const char* control;
        std::function<void(QWidget&, QWidget&)> spoil;  // the window, the control's widget
        const char* said;
    };
    // Renaming makes the control's widget unfindable under its layout name.
    const auto rename = [](QWidget&, QWidget& widget) {
        widget.setObjectName(QStringLiteral("renamed"));
    };
    // The expected texts name the control, the kind found and the kinds accepted, or how many
    // widgets claimed the name.
    const Case cases[] = {
        {"missing edit box", "b_循环次数", rename, "no widget shows the control \"b_循环次数\""},
        {"missing list", "日志超级列表框", rename, "日志超级列表框"},
        {"missing prompt box", "提示框", rename, "提示框"},
        {"check box where an edit box was", "c_循环次数",
         [](QWidget& window, QWidget& widget) {
             widget.setObjectName(QStringLiteral("renamed"));
             (new QCheckBox(&window))->setObjectName(QStringLiteral("c_循环次数"));
         },
         "QCheckBox, not a QLineEdit, QComboBox or QLabel"},
        {"label where the start button was", "开始按钮",
         [](QWidget& window, QWidget& widget) {
             widget.setObjectName(QStringLiteral("renamed"));
             (new QLabel(&window))->setObjectName(QStringLiteral("开始按钮"));
         },
         "QLabel, not a QPushButton"},
        {"second widget of the same name", "a_同意加好友选择框",
         [](QWidget& window, QWidget&) {
             (new QCheckBox(&window))->setObjectName(QStringLiteral("a_同意加好友选择框"));
         },
         "2 widgets claim the control \"a_同意加好友选择框\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        window.setObjectName(QStringLiteral("MainWindow"));
        BuildMainWindowLayout(&window);
        QWidget* widget = window.findChild<QWidget*>(QString::fromUtf8(c.control));
        ASSERT_NE(widget, nullptr);
        // Spoils the layout after it is built and before binding, so only the binder sees the
        // fault.
        c.spoil(window, *widget);
        try {
            // Construction alone binds every control; reaching the next line means it did not
            // throw.
            ControlBinder binder(state, &window);
            ADD_FAILURE() << "bound without complaint";
        } catch (const std::logic_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.said), std::string::npos) << error.what();
        }
    }
    // The same layout unspoiled binds, and a failed binding left no observer behind.
    QWidget window;
    BuildMainWindowLayout(&window);
    EXPECT_NO_THROW(ControlBinder(state, &window));
    // The spoiled windows are destroyed by now. If a failed binder had left an observer on state,
    // this change would reach a destroyed widget.
    state.groupCycles.Set("9");
}

// Four friends and four groups exist before the window opens, so the lists start filled.
TEST_F(MainWindowTest, StartStopAndTickButtonsActOnTheCore) {
    for (int i = 0; i < 4; ++i) {
        state.model.friends.Add(
            domain::Contact{.userName = "@f" + std::to_string(i), .name = "好友"});
        state.model.groups.Add(
            domain::Contact{.userName = "@@g" + std::to_string(i), .name = "群"});
    }
    Open();
    Find<QPushButton>("开始按钮")->click();
    Find<QPushButton>("停止")->click();
    EXPECT_EQ(calls, QStringList({"start", "stop"}));

    // 全选 ticks all four groups; 反选 then inverts all four to none.
    Find<QPushButton>("b_全选按钮")->click();
    EXPECT_EQ(state.model.groups.TickedIndices().size(), 4u);
    Find<QPushButton>("b_反选按钮")->click();
    EXPECT_TRUE(state.model.groups.TickedIndices().empty());

    // Friends 0 and 2 are ticked in the core. Inverting gives exactly 1 and 3.
    state.model.friends.SetTicked(0, true);
    state.model.friends.SetTicked(2, true);
    Find<QPushButton>("c_反选按钮")->click();
    EXPECT_EQ(state.model.friends.TickedIndices(), (std::vector<std::size_t>{1, 3}));
    // The ticks were changed in the core, so the view's check states only follow after the queued
    // updates run.
    Settle();
    auto* friends = Find<QTableView>("好友超级列表框")->model();
    EXPECT_EQ(friends->data(friends->index(3, 0), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(friends->data(friends->index(0, 0), Qt::CheckStateRole).toInt(), Qt::Unchecked);
}

// The event log's context menu writes the kept history where the user chooses and says how it
// went once the export answers from its own thread; until then the entry cannot start another.
// A cancelled file dialog writes nothing.
TEST_F(MainWindowTest, EventLogMenuExportsTheHistory) {
    // Exercises the export entry of the event log's context menu: a cancelled dialog, success, a
    // second trigger while running, failure, and a lost answer.
    Open();
    // A custom policy lets the window show its own menu instead of Qt's default handling.
    EXPECT_EQ(Find<QTableView>("日志超级列表框")->contextMenuPolicy(), Qt::CustomContextMenu);
    auto* menu = Find<QMenu>("日志记录菜单");
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    QAction* exportAction = menu->actions().front();
    EXPECT_EQ(exportAction->text(), QStringLiteral("导出为 CSV…"));

    // No file has been chosen yet, so this trigger must not reach the export hook.
    exportAction->trigger();
    EXPECT_TRUE(exported.empty());
    dialogs.chosenFile = QStringLiteral("/tmp/历史.csv");
    exportAction->trigger();
    ASSERT_EQ(exported, std::vector<std::string>{"/tmp/历史.csv"});
    // The entry stays disabled while an export waits for its answer.
    EXPECT_FALSE(exportAction->isEnabled());
    exportAction->trigger();  // still running: no second export
    EXPECT_EQ(exported.size(), 1u);
    Settle();
    // No message is shown until the export answers.
    EXPECT_TRUE(dialogs.messages.isEmpty());

    // The answer comes from a worker thread. The window must carry it back to its own thread,
    // hence Settle before checking the message and the re-enabled entry.
    std::thread(exportDone[0], true).join();
    Settle();
    EXPECT_TRUE(exportAction->isEnabled());
    EXPECT_EQ(dialogs.messages, QStringList({"导出成功：/tmp/历史.csv"}));
    // The dialog proposes a name with the day in it.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^历史记录-\\d{4}-\\d\\d-\\d\\d\\.csv$"))
                    .match(dialogs.proposedNames.back())
                    .hasMatch())
        << dialogs.proposedNames.back().toStdString();

    // The second export answers false and yields the failure message.
    exportAction->trigger();
    std::thread(exportDone[1], false).join();
    Settle();
    exportAction->trigger();
    // Dropping the stored callback without calling it still produces a failure message and
    // re-enables the entry, so a lost answer cannot leave the entry disabled forever.
    exportDone[2] = nullptr;  // the answer is lost: the export cannot have written the file
    Settle();
    EXPECT_EQ(exported.size(), 3u);
    // The filter is passed as description and pattern joined by "|".
    EXPECT_EQ(dialogs.filters.back(), QStringLiteral("CSV 文件|*.csv"));
    EXPECT_EQ(dialogs.messages,
              QStringList({"导出成功：/tmp/历史.csv", "导出失败，文件无法写入：/tmp/历史.csv",
                           "导出失败，文件无法写入：/tmp/历史.csv"}));
    EXPECT_TRUE(exportAction->isEnabled());
}

// The rows an earlier run kept come from a pool thread and show greyed above this run's rows,
// which keep coming meanwhile; the engine's event log never holds them, and selecting one
// selects nothing in the core.
TEST_F(MainWindowTest, EarlierRowsShowGreyedAboveThisRunsRowsAndStayOutOfTheCore) {
    // A promise gate holds the history reader until the test releases it. That lets the test check
    // this run's rows while the earlier log is still being read.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Set by the reader on its own thread and read here, hence atomic. It starts true, so a reader
    // that never ran also fails the check below.
    std::atomic<bool> onWindowThread{true};
    MainWindowHooks hooks;
    // The shared_future is captured by value, so the reader's copy stays valid on its thread;
    // everything else is captured by reference.
    hooks.readEarlierLog = [&, released]() -> std::optional<std::vector<domain::KeptEvent>> {
        onWindowThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        released.wait();
        // A handled reply with a sent detail value, and a friend request still pending when its
        // run ended.
        const domain::KeptEvent lin{.timeMs = 1'700'000'000'000,
                                    .name = "林小雨🌼和她的小店",
                                    .kind = domain::EventKind::Text,
                                    .content = "价格",
                                    .action = domain::AnswerAction::Reply,
                                    .detail = domain::AnswerDetail::Sent,
                                    .detailValue = "99 元",
                                    .status = domain::EventStatus::Handled};
        const domain::KeptEvent zhao{.timeMs = 1'700'000'060'000,
                                     .name = "赵一鸣",
                                     .kind = domain::EventKind::FriendRequest,
                                     .action = domain::AnswerAction::None,
                                     .status = domain::EventStatus::Pending};
        return std::vector<domain::KeptEvent>{lin, zhao};
    };
    Open(false, std::move(hooks));
    auto* view = Find<QTableView>("日志超级列表框");
    // The name column's width is recorded so the test can check that adding earlier rows does not
    // change it.
    const int nameWidth = view->columnWidth(0);
    state.eventLog.AppendRow(
        views::EventLogRow{"王芳", "收到消息", "在吗", "", "", "未处理", "@wang", ""}.ToCells());
    window->FlushPending();
    EXPECT_TRUE(window->ReadingEarlierLog());
    // One current row is shown while the history is still blocked.
    ASSERT_EQ(view->model()->rowCount(), 1) << "this run's rows do not wait for the history";

    release.set_value();
    // Pumps events until the reader's result has been merged into the view.
    ASSERT_TRUE(testing::PumpUntil([&] { return !window->ReadingEarlierLog(); }));
    EXPECT_FALSE(onWindowThread) << "the history is read off the window's thread";
    QAbstractItemModel* shown = view->model();
    // Two earlier rows and one from this run: 2 + 1 = 3.
    ASSERT_EQ(shown->rowCount(), 3);
    const auto cell = [&](int row, int column, int role = Qt::DisplayRole) {
        return shown->index(row, column).data(role);
    };
    EXPECT_EQ(cell(0, 0).toString(), QStringLiteral("林小雨🌼和她的小店"));
    EXPECT_EQ(cell(1, 1).toString(), QStringLiteral("申请加好友"));
    // A friend request's content is built from the kept name plus the request kind, since the kept
    // event has no content.
    EXPECT_EQ(cell(1, 2).toString(), QStringLiteral("赵一鸣申请加好友"));
    EXPECT_EQ(cell(0, 4).toString(), QStringLiteral("99 元"));
    EXPECT_EQ(cell(2, 2).toString(), QStringLiteral("在吗"));
    // A row its run ended without answering says so, in a colour of its own, and what becomes
    // of it; this run's "未处理" stays as it is.
    EXPECT_EQ(cell(0, 5).toString(), QStringLiteral("已处理"));
    // A pending earlier row is relabelled because its run is over; pending rows from this run keep
    // "未处理".
    EXPECT_EQ(cell(1, 5).toString(), QStringLiteral("程序关闭时未回复"));
    EXPECT_EQ(cell(2, 5).toString(), QStringLiteral("未处理"));
    EXPECT_NE(cell(1, 5, Qt::ForegroundRole), cell(0, 5, Qt::ForegroundRole));
    EXPECT_TRUE(cell(1, 0, Qt::ToolTipRole).toString().contains(QStringLiteral("不用重新扫码")));
    EXPECT_TRUE(cell(0, 0, Qt::ForegroundRole).isValid()) << "earlier rows are greyed";
    EXPECT_FALSE(cell(2, 0, Qt::ForegroundRole).isValid()) << "this run's rows are not";
    EXPECT_TRUE(
        cell(0, 0, Qt::ToolTipRole).toString().startsWith(QStringLiteral("林小雨🌼和她的小店")));
    EXPECT_EQ(shown->headerData(0, Qt::Horizontal).toString(),
              QString::fromStdString(state.eventLog.Columns()[0].title));
    EXPECT_EQ(view->columnWidth(0), nameWidth);
    EXPECT_EQ(state.eventLog.RowCount(), 1u) << "the engine never sees earlier rows";

    // A row appended after the history loaded goes below everything: view row 3.
    state.eventLog.AppendRow(
        views::EventLogRow{"李四", "收到红包", "收到红包", "", "", "未处理", "@li", ""}.ToCells());
    window->FlushPending();
    ASSERT_EQ(shown->rowCount(), 4);
    EXPECT_EQ(cell(3, 0).toString(), QStringLiteral("李四"));

    view->setCurrentIndex(shown->index(3, 0));
    // View row 3 is core row 1, since the two earlier rows sit above (3 − 2 = 1).
    EXPECT_EQ(state.eventLog.SelectedRow(), std::optional<std::size_t>(1));
    view->setCurrentIndex(shown->index(0, 0));
    // An earlier row has no core counterpart, so selecting it clears the core's selection.
    EXPECT_EQ(state.eventLog.SelectedRow(), std::nullopt);
    // The reverse mapping: core row 0 becomes view row 2, below the two earlier rows.
    state.eventLog.SetSelectedRow(0);
    window->FlushPending();
    EXPECT_EQ(view->currentIndex().row(), 2) << "the core's row 0 is shown below the earlier rows";
}

// One table-driven case per button and outcome. Each case checks the questions asked, the messages
// shown and the removals the recording store received.
TEST_F(MainWindowTest, DeleteButtonsAskFirstAndReportOnlyWhatWasDeleted) {
    using Table = domain::BroadcastList;
    using Result = marketing::EditResult;
    struct Case {
        const char* what;
        const char* button;
        const char* list;  // its selected row is deleted
        int selected;      // -1: none
        bool answer;
        Result result;
        QStringList questions;
        QStringList messages;
        // Indices the store was asked to remove from the flow list.
        std::vector<std::size_t> removedFlows;
        std::vector<std::pair<Table, std::size_t>> removedContents;
        // How many times the whole flow list was asked to be removed.
        int removeAlls;
    };
    const QString ask = QStringLiteral("确定要删除吗？");
    const QString askAll = QStringLiteral("确定要全部删除吗？");
    const QString done = QStringLiteral("删除成功");
    // A store failure shows no message, though the removal was still requested.
    const Result storeFailed{.storeFailed = true};
    // A refusal of a missing index shows that the selected row no longer exists.
    const Result refused{.refusal = domain::Refusal::NoSuchIndex};
    // Cases with no selection ask nothing and call nothing. A cancelled question removes nothing.
    // 全部删除 asks its own question and, when confirmed, makes one remove-all call with no message.
    const Case cases[] = {
        {"nothing selected", "a_删除操作按钮", "a_流程超级列表框", -1, true, {}, {}, {}, {}, {}, 0},
        {"cancelled", "a_删除操作按钮", "a_流程超级列表框", 1, false, {}, {ask}, {}, {}, {}, 0},
        {"confirmed", "a_删除操作按钮", "a_流程超级列表框", 1, true, {}, {ask}, {done}, {1}, {}, 0},
        {"store failed",
         "a_删除操作按钮",
         "a_流程超级列表框",
         1,
         true,
         storeFailed,
         {ask},
         {},
         {1},
         {},
         0},
        {"refused",
         "a_删除操作按钮",
         "a_流程超级列表框",
         0,
         true,
         refused,
         {ask},
         {QStringLiteral("所选的行已不存在")},
         {0},
         {},
         0},
        {"group content",
         "b_删除按钮",
         "b_群发超级列表框",
         0,
         true,
         {},
         {ask},
         {done},
         {},
         {{Table::Group, 0}},
         0},
        {"friend content",
         "c_删除按钮",
         "c_群发超级列表框",
         1,
         true,
         {},
         {ask},
         {done},
         {},
         {{Table::Friend, 1}},
         0},
        {"no content selected", "c_删除按钮", "c_群发超级列表框", -1, true, {}, {}, {}, {}, {}, 0},
        {"all cancelled",
         "a_全部删除按钮",
         "a_流程超级列表框",
         -1,
         false,
         {},
         {askAll},
         {},
         {},
         {},
         0},
        {"all confirmed",
         "a_全部删除按钮",
         "a_流程超级列表框",
         -1,
         true,
         {},
         {askAll},
         {},
         {},
         {},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reloads two flows and two contents per list before each case, so rows 0 and 1 always
        // exist.
        stateModel.flows.Load(
            {{.keywords = {"a"}, .replyText = "x"}, {.keywords = {"b"}, .replyText = "y"}});
        for (const auto list : {Table::Group, Table::Friend})
            stateModel.Contents(list).Load(
                {domain::Content::Text("x"), domain::Content::Text("y")});
        // Fresh store and dialogs give each case empty records and its single scripted answer.
        store = testing::RecordingActions{};
        store.result = c.result;
        dialogs = testing::ScriptedDialogs{};
        dialogs.answers = {c.answer};
        // A new window per case, built over the reloaded lists.
        Open();
        if (c.selected >= 0) Select(c.list, c.selected);

        Find<QPushButton>(c.button)->click();

        EXPECT_EQ(dialogs.questions, c.questions);
        EXPECT_EQ(dialogs.messages, c.messages);
        EXPECT_EQ(store.removedFlows, c.removedFlows);
        EXPECT_EQ(store.removedContents, c.removedContents);
        EXPECT_EQ(store.removeAlls, c.removeAlls);
    }
}

// 添加新操作 always opens the flow editor in add mode. A double click on a row modifies that row; one
// on empty space adds.
TEST_F(MainWindowTest, EditorsOpenModallyInTheModeTheSelectionGives) {
    stateModel.flows.Add({.keywords = {"价格"}, .replyText = "九块九"});
    Open();
    // The window is shown so the editor's visibility can be checked.
    window->show();

    Find<QPushButton>("a_添加新操作按钮")->click();
    auto* editor = window->findChild<FlowEditor*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(editor->GetMode(), FlowEditor::Mode::Add);
    // Walks the editor's two steps and closes it without confirming.
    editor->findChild<QPushButton*>(QStringLiteral("第一步_消息操作按钮"))->click();
    editor->findChild<QPushButton*>(QStringLiteral("第二步_发消息按钮"))->click();
    editor->findChild<QPushButton*>(QStringLiteral("关闭按钮1"))->click();
    Settle();  // closed editors are deleted later
    EXPECT_EQ(window->findChild<FlowEditor*>(), nullptr);

    // A double click selects the row and opens the editor on it.
    auto* flows = Find<QTableView>("a_流程超级列表框");
    // Clicks then double-clicks the centre of row 0's second cell: the row gets selected first.
    const QRect cell = flows->visualRect(flows->model()->index(0, 1));
    QTest::mouseClick(flows->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(flows->viewport(), Qt::LeftButton, {}, cell.center());
    Settle();
    editor = window->findChild<FlowEditor*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetMode(), FlowEditor::Mode::Modify);
    editor->reject();
    Settle();
    // On the empty part below the rows it adds.
    const QPoint below(5, flows->viewport()->height() - 5);
    QTest::mouseClick(flows->viewport(), Qt::LeftButton, {}, below);
    QTest::mouseDClick(flows->viewport(), Qt::LeftButton, {}, below);
    Settle();
    editor = window->findChild<FlowEditor*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetMode(), FlowEditor::Mode::Add);
    editor->reject();
    Settle();

    // Each add button opens the content editor on its own broadcast list.
    const std::pair<const char*, domain::BroadcastList> buttons[] = {
        {"b_添加发送内容", domain::BroadcastList::Group},
        {"c_添加发送内容", domain::BroadcastList::Friend}};
    for (const auto& [button, table] : buttons) {
        Find<QPushButton>(button)->click();
        auto* contents = window->findChild<ContentEditor*>();
        ASSERT_NE(contents, nullptr) << button;
        EXPECT_EQ(contents->Table(), table) << button;
        EXPECT_EQ(contents->windowTitle(), QStringLiteral("添加群发内容"));
        contents->reject();
        Settle();
    }
}

// Minimising twice without a tray keeps the window visible both times, and the tray notice is
// written only once.
TEST_F(MainWindowTest, MinimisingWithoutATraySaysSoOnceAndStaysMinimised) {
    Open(false);
    window->show();
    for (int i = 0; i < 2; ++i) {
        window->setWindowState(Qt::WindowMinimized);
        Settle();
        EXPECT_TRUE(window->isVisible());
        window->setWindowState(Qt::WindowNoState);
    }
    Settle();
    const QString prompt = Find<QPlainTextEdit>("提示框")->toPlainText();
    EXPECT_EQ(prompt.count(QStringLiteral("系统托盘")), 1) << prompt.toStdString();
}

// With a tray, minimising hides the window. The tray's three menu entries show, hide and end.
TEST_F(MainWindowTest, TrayHidesShowsAndEnds) {
    Open(true);
    TrayController& tray = window->Tray();
    ASSERT_NE(tray.Icon(), nullptr);
    // The name first, then what runs.
    EXPECT_TRUE(tray.Icon()->toolTip().startsWith(QStringLiteral("助手后台运行中\n")))
        << tray.Icon()->toolTip().toStdString();
    QMenu* menu = tray.Menu();
    EXPECT_EQ(menu->objectName(), QStringLiteral("托盘菜单"));
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), QStringLiteral("显示"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("隐藏"));
    EXPECT_EQ(items[2]->text(), QStringLiteral("关闭"));

    window->show();
    window->move(30, 20);
    window->setWindowState(Qt::WindowMinimized);
    Settle();
    // Hidden, not just minimised: with a tray available the window leaves the task bar.
    EXPECT_FALSE(window->isVisible());  // gone from screen and task bar; the tray remains

    items[0]->trigger();  // 显示: restored where it was
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());
    // Showing restores the position held before minimising.
    EXPECT_EQ(window->pos(), QPoint(30, 20));
    // Put off the screen meanwhile (a screen that went away), it comes back wholly on it.
    items[1]->trigger();
    // While hidden, the window is moved far off screen; showing must bring its whole frame back
    // inside the screen's available area.
    window->move(5000, -300);
    items[0]->trigger();
    const QRect screen = window->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(window->frameGeometry())) << window->frameGeometry().x();

    // Toggle hides a shown window and shows a hidden one.
    tray.Toggle();  // left click on a shown window hides it
    EXPECT_FALSE(window->isVisible());
    tray.Toggle();
    EXPECT_TRUE(window->isVisible());
    items[1]->trigger();  // 隐藏
    EXPECT_FALSE(window->isVisible());

    // Showing and hiding never call the quit hook.
    EXPECT_TRUE(calls.isEmpty());
    items[2]->trigger();  // 关闭
    // The 关闭 entry's quit reaches the hook only after events are processed.
    Settle();
    EXPECT_EQ(calls, QStringList({"quit"}));
}

// Tab leaves a list for the next control instead of walking its cells; Enter presses the
// focused button; Alt+S and Alt+T start and stop from anywhere in the window.
TEST_F(MainWindowTest, TheKeyboardReachesTheControlsAndTheMainActions) {
    Open();
    window->show();
    window->activateWindow();
    // Keyboard events need an active window; the test waits up to a second for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 1000));
    // A row is added and flushed so the list holds a current cell for Tab to leave from.
    stateModel.flows.Add({.keywords = {"价格"}, .replyText = "99 元"});
    window->FlushPending();
    auto* flows = Find<QTableView>("a_流程超级列表框");
    flows->setFocus();
    flows->setCurrentIndex(flows->model()->index(0, 0));
    QTest::keyClick(flows, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), flows);

    auto* start = Find<QPushButton>("开始按钮");
    start->setFocus();
    // Return on the focused button presses it at once.
    QTest::keyClick(start, Qt::Key_Return);
    EXPECT_EQ(calls, QStringList({"start"}));
    // Through the window system, as a key press comes: shortcuts are matched there.
    // A mnemonic presses its button as a click seen on screen: the click comes a moment later.
    QTest::keyClick(window->windowHandle(), Qt::Key_T, Qt::AltModifier);
    // Waits up to two seconds for the delayed click; then the second call, "stop", must have been
    // logged.
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls.size() == 2; }, 2000));
    QTest::keyClick(window->windowHandle(), Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls.size() == 3; }, 2000));
    EXPECT_EQ(calls, QStringList({"start", "stop", "start"}));
}

// Closing calls the quit hook directly; no Settle is needed.
TEST_F(MainWindowTest, ClosingTheWindowEndsTheProgram) {
    Open();
    window->show();
    window->close();
    EXPECT_EQ(calls, QStringList({"quit"}));
}

// Runs the editors and a delete against a real store opened in a fresh temporary directory.
TEST(MainWindowStoreTest, EditorsAndDeleteButtonsWorkOnARealStore) {
    App();
    const test::TempDir temp;
    const std::filesystem::path& dir = temp.Path();
    {
        domain::Model stateModel;
        views::WindowState state{stateModel};
        marketing::MarketingStore store;
        marketing::ListCommands lists(store, stateModel);
        // A fresh directory has no store yet, so opening creates one.
        ASSERT_EQ(lists.Open(dir), marketing::MarketingStore::OpenStatus::Created);
        ListCommandActions actions(lists);
        testing::ScriptedDialogs dialogs;
        MainWindow window(state, actions, dialogs, {}, {QStringLiteral("t"), false});
        const auto button = [&](QWidget* parent, const char* name) {
            auto* found = parent->findChild<QPushButton*>(QString::fromUtf8(name));
            EXPECT_NE(found, nullptr) << name;
            return found;
        };

        // Adds one flow through the editor, with keyword 价格 and reply 十元, confirms it, then
        // closes.
        button(&window, "a_添加新操作按钮")->click();
        auto* flowEditor = window.findChild<FlowEditor*>();
        ASSERT_NE(flowEditor, nullptr);
        button(flowEditor, "第一步_消息操作按钮")->click();
        flowEditor->findChild<QLineEdit*>(QStringLiteral("关键字消息编辑框"))->setText("价格");
        button(flowEditor, "第二步_发消息按钮")->click();
        flowEditor->findChild<QPlainTextEdit*>(QStringLiteral("消息回复编辑框"))
            ->setPlainText("十元");
        button(flowEditor, "确定按钮1")->click();
        button(flowEditor, "关闭按钮1")->click();
        Settle();
        auto* flows = window.findChild<QTableView*>(QStringLiteral("a_流程超级列表框"))->model();
        ASSERT_EQ(flows->rowCount(), 1);
        // Column 3 of the flow list shows the reply text.
        EXPECT_EQ(flows->data(flows->index(0, 3)).toString(), QStringLiteral("十元"));

        // Two contents are added to the group list, one per click of 按钮1. The store's success
        // reply shows as a message each time.
        button(&window, "b_添加发送内容")->click();
        auto* contentEditor = window.findChild<ContentEditor*>();
        ASSERT_NE(contentEditor, nullptr);
        contentEditor->findChild<QPlainTextEdit*>(QStringLiteral("编辑框1"))
            ->setPlainText("早上好");
        button(contentEditor, "按钮1")->click();
        contentEditor->findChild<QPlainTextEdit*>(QStringLiteral("编辑框1"))
            ->setPlainText("晚上好");
        button(contentEditor, "按钮1")->click();
        button(contentEditor, "按钮2")->click();
        Settle();
        auto* view = window.findChild<QTableView*>(QStringLiteral("b_群发超级列表框"));
        ASSERT_EQ(view->model()->rowCount(), 2);

        // Deletes row 0 (早上好) after the scripted confirmation.
        view->setCurrentIndex(view->model()->index(0, 0));
        dialogs.answers = {true};
        button(&window, "b_删除按钮")->click();
        Settle();
        // All messages in order: the flow editor's, the two adds, then the delete.
        EXPECT_EQ(dialogs.messages,
                  QStringList({"操作成功！", "添加成功！", "添加成功！", "删除成功"}));
        ASSERT_EQ(view->model()->rowCount(), 1);
        // The remaining row is renumbered: 晚上好 now shows 1 in column 0.
        EXPECT_EQ(view->model()->data(view->model()->index(0, 0)).toString(), QStringLiteral("1"));
        EXPECT_EQ(view->model()->data(view->model()->index(0, 1)).toString(),
                  QStringLiteral("晚上好"));
    }
}

}  // namespace
}  // namespace wxp::gui
