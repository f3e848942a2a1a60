// The window's part in personal broadcasts: "定时…" on both broadcast pages and in the tray
// menu, and the friend page's opt-out count with the list it opens.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <thread>

#include "gui/main_window.h"
#include "gui/opt_out_dialog.h"
#include "gui/schedule_dialog.h"
#include "gui/tray.h"
#include "gui_test_support.h"
#include "marketing/marketing_store.h"
#include "marketing/opt_out.h"
#include "support/temp_dir.h"

namespace wxp::gui {
namespace {

using marketing::BroadcastList;
using marketing::BroadcastSchedule;
using testing::App;
using testing::FindNamed;
using testing::Settle;

// A fixed time point passed as the message time to every TakeMessage call, so no test reads the
// clock.
const auto kNow = std::chrono::system_clock::time_point(std::chrono::seconds(1'704'067'200));

// Builds a MainWindow over in-memory state, recording actions and scripted dialogs, with schedule
// hooks backed by the fixture's own array so tests can seed schedules before opening and inspect
// what the window stores.
class PersonalBroadcastWindowTest : public ::testing::Test {
  protected:
    PersonalBroadcastWindowTest() { App(); }

    // Each call replaces `window`; both hooks capture `this`, and setSchedule counts every call in
    // scheduleSets, including calls that store an empty optional. Passing null leaves the opt-out
    // count button disabled.
    MainWindow& Open(marketing::OptOutList* optOuts) {
        MainWindowHooks hooks;
        hooks.schedule = [this](BroadcastList list) { return schedules[Index(list)]; };
        hooks.setSchedule = [this](BroadcastList list,
                                   const std::optional<BroadcastSchedule>& schedule) {
            schedules[Index(list)] = schedule;
            ++scheduleSets;
        };
        MainWindowOptions options{QStringLiteral("助手"), false};
        options.optOuts = optOuts;
        window = std::make_unique<MainWindow>(state, store, dialogs, std::move(hooks), options);
        return *window;
    }
    // Maps Group to slot 0 and every other list to slot 1, so the tests read the group's schedule
    // in schedules[0] and the friends' schedule in schedules[1].
    static std::size_t Index(BroadcastList list) { return list == BroadcastList::Group ? 0 : 1; }

    // The visible dialog of type D opened from the window, or null.
    template <class D>
    D* OpenDialog() {
        // findChildren searches every descendant of the window, and only a visible dialog is
        // returned, so a hidden dialog of the same type that is still a child is skipped.
        for (D* dialog : window->findChildren<D*>())
            if (dialog->isVisible()) return dialog;
        return nullptr;
    }

    // Looked up afresh on each call by object name, so a test never holds a stale pointer to the
    // button.
    QPushButton* OptOutCount() { return FindNamed<QPushButton>(*window, "c_退订人数按钮"); }

    domain::Model model;

    views::WindowState state{model};
    testing::RecordingActions store;
    testing::ScriptedDialogs dialogs;
    // An empty optional in a slot means that broadcast has no schedule.
    std::array<std::optional<BroadcastSchedule>, 2> schedules;
    int scheduleSets = 0;
    // Outlive the window, which watches the list.
    const test::TempDir temp;
    // Declared before optOuts, so it is destroyed after the list that one test builds on top of
    // it.
    marketing::MarketingStore db;
    std::unique_ptr<marketing::OptOutList> optOuts;
    // Declared last, so it is destroyed first, before the opt-out list it watches.
    std::unique_ptr<MainWindow> window;
};

// The new controls sit in the free place beside "反选", overlapping nothing that was there.
TEST_F(PersonalBroadcastWindowTest, NewControlsTakeOnlyFreeRoom) {
    Open(nullptr);
    // Each row gives the object name, the expected parent page, the exact geometry and the
    // caption.
    const struct {
        const char* name;
        const char* page;
        QRect place;
        const char* caption;
    } rows[] = {
        {"b_定时按钮", "页2", {420, 204, 96, 19}, "定时…"},
        {"c_定时按钮", "页3", {420, 204, 96, 19}, "定时…"},
        {"c_退订人数按钮", "页3", {420, 225, 96, 19}, "已退订 0 人"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto* button = FindNamed<QPushButton>(*window, row.name);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->parentWidget()->objectName(), QString::fromUtf8(row.page));
        EXPECT_EQ(button->geometry(), row.place);
        EXPECT_EQ(button->text(), QString::fromUtf8(row.caption));
        // children() also yields non-widget objects, so qobject_cast filters them out, and the
        // button itself is skipped before the overlap check.
        for (QObject* child : button->parentWidget()->children()) {
            auto* other = qobject_cast<QWidget*>(child);
            if (other == nullptr || other == button) continue;
            EXPECT_FALSE(other->geometry().intersects(button->geometry()))
                << other->objectName().toStdString();
        }
    }
    // Without a list there is nothing to open.
    EXPECT_FALSE(OptOutCount()->isEnabled());
}

// Opt-outs come on the workers' threads; the count follows them on the window's thread.
TEST_F(PersonalBroadcastWindowTest, OptOutCountFollowsTheList) {
    optOuts = std::make_unique<marketing::OptOutList>();
    marketing::OptOutList& list = *optOuts;
    // The thread is joined before Open, so the window must pick up the one opt-out that already
    // exists when it is built.
    std::thread([&] {
        list.TakeMessage(state.model.friends, "@a", "林小雨", "退订", kNow);
    }).join();
    Open(&list);
    EXPECT_TRUE(OptOutCount()->isEnabled());
    EXPECT_EQ(OptOutCount()->text(), QStringLiteral("已退订 1 人"));

    // The padded, upper-case text still counts as an opt-out, and the repeated sender is counted
    // once, so the count goes from 1 to 3 rather than 4.
    std::thread([&] {
        list.TakeMessage(state.model.friends, "@b", "老周", " TD\n", kNow);
        list.TakeMessage(state.model.friends, "@c", "阿杰", "退订", kNow);
        list.TakeMessage(state.model.friends, "@c", "阿杰", "退订", kNow);  // once only
    }).join();
    // Lets the window's thread handle the change notices from the worker thread before the caption
    // is read.
    Settle();
    EXPECT_EQ(OptOutCount()->text(), QStringLiteral("已退订 3 人"));

    // Removing by name with an empty second field drops the count from 3 to 2.
    std::thread([&] { list.Remove("老周", ""); }).join();
    Settle();
    EXPECT_EQ(OptOutCount()->text(), QStringLiteral("已退订 2 人"));
}

// The list shows who opted out; "恢复接收" asks first, then takes the friend back in the store
// too, and the count drops.
TEST_F(PersonalBroadcastWindowTest, OptOutListTakesOneBackAfterConfirmation) {
    // A fresh temporary directory must yield Created, so no rows from an earlier run can skew the
    // counts.
    ASSERT_EQ(db.Open(temp.Path() / marketing::kStoreFileName),
              marketing::MarketingStore::OpenStatus::Created);
    ASSERT_TRUE(db.AddOptOut({"林小雨", "", 1'704'067'200'000}));
    ASSERT_TRUE(db.AddOptOut({"老周", "周师傅", 1'704'070'800'000}));
    // Backed by the store, so Load reads the two rows added above and a later removal also reaches
    // the store.
    optOuts = std::make_unique<marketing::OptOutList>(&db);
    marketing::OptOutList& list = *optOuts;
    ASSERT_TRUE(list.Load());
    Open(&list);
    EXPECT_EQ(OptOutCount()->text(), QStringLiteral("已退订 2 人"));

    OptOutCount()->click();
    // QPointer becomes null if the dialog is deleted, so later checks never touch a freed object.
    QPointer<OptOutDialog> dialog = OpenDialog<OptOutDialog>();
    ASSERT_NE(dialog, nullptr);
    auto* table = FindNamed<QTableWidget>(*dialog, "退订名单列表");
    auto* takeBack = FindNamed<QPushButton>(*dialog, "恢复接收");
    // Row 1 is the second entry added; the columns hold the name, the second field, and a time
    // text built from the stored milliseconds.
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(1, 0)->text(), QStringLiteral("老周"));
    EXPECT_EQ(table->item(1, 1)->text(), QStringLiteral("周师傅"));
    EXPECT_TRUE(table->item(1, 2)->text().startsWith(QStringLiteral("2024-01-01")));
    EXPECT_FALSE(takeBack->isEnabled()) << "nothing selected";

    table->selectRow(1);
    ASSERT_TRUE(takeBack->isEnabled());
    // No answer is scripted, so the one recorded question goes unanswered and the list keeps both
    // entries.
    takeBack->click();  // "取消"
    ASSERT_EQ(dialogs.questions.size(), 1);
    // The question shows the name followed by the second field in full-width brackets.
    EXPECT_TRUE(dialogs.questions[0].contains(QStringLiteral("老周（周师傅）")));
    EXPECT_EQ(list.Count(), 2u);

    // The row is selected again before the confirmed attempt; answers supplies "yes" to the next
    // question.
    table->selectRow(1);
    dialogs.answers = {true};
    takeBack->click();
    Settle();
    // One confirmation must update the list, the table, the count caption and the store's rows
    // together.
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_FALSE(list.Excludes("老周", "周师傅"));
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("林小雨"));
    EXPECT_EQ(OptOutCount()->text(), QStringLiteral("已退订 1 人"));
    const auto kept = db.OptOuts();
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->size(), 1u);
    EXPECT_EQ(kept->front().name, "林小雨");

    // A friend who opts out while the list is open shows up in it.
    std::thread([&] { list.TakeMessage(state.model.friends, "@d", "阿杰", "td", kNow); }).join();
    Settle();
    EXPECT_EQ(table->rowCount(), 2);
    EXPECT_EQ(OptOutCount()->text(), QStringLiteral("已退订 2 人"));
}

// "定时…" refuses a value that does not read, naming it, and stores both broadcasts' schedules
// (or none) once they read.
TEST_F(PersonalBroadcastWindowTest, ScheduleDialogRefusesBadTimesAndStoresGoodOnes) {
    // Seeds the group's slot with days 1–5 at 09:30; the friends' slot stays empty, which the
    // dialog shows as "不定时".
    schedules[0] = BroadcastSchedule::Parse("1-5", "09:30");
    Open(nullptr);
    FindNamed<QPushButton>(*window, "c_定时按钮")->click();
    QPointer<ScheduleDialog> dialog = OpenDialog<ScheduleDialog>();
    ASSERT_NE(dialog, nullptr);
    auto* group = FindNamed<QGroupBox>(*dialog, "群发群定时");
    auto* friends = FindNamed<QGroupBox>(*dialog, "群发好友定时");
    ASSERT_TRUE(group && friends);
    // Both boxes use the same check box names, so each lookup is confined to one box.
    const auto day = [](QGroupBox* box, const char* name) {
        return FindNamed<QCheckBox>(*box, name);
    };
    // Shown as kept: the group's weekdays at 09:30, the friends' "不定时".
    EXPECT_FALSE(day(group, "不定时")->isChecked());
    EXPECT_TRUE(day(group, "周一")->isChecked());
    EXPECT_TRUE(day(group, "周五")->isChecked());
    EXPECT_FALSE(day(group, "周六")->isChecked());
    EXPECT_EQ(FindNamed<QLineEdit>(*group, "Times")->text(), QStringLiteral("09:30"));
    EXPECT_TRUE(day(friends, "不定时")->isChecked());
    auto* times = FindNamed<QLineEdit>(*friends, "Times");
    EXPECT_FALSE(times->isEnabled());

    day(friends, "不定时")->setChecked(false);
    EXPECT_TRUE(times->isEnabled());
    auto* ok = FindNamed<QPushButton>(*dialog, "确定");
    auto* problem = FindNamed<QLabel>(*dialog, "定时提示");
    times->setText(QStringLiteral("09:30"));
    // Unticking "不定时" without choosing any day is refused with its own message.
    ok->click();
    EXPECT_TRUE(problem->text().contains(QStringLiteral("至少选择一天")))
        << problem->text().toStdString();
    day(friends, "周三")->setChecked(true);
    day(friends, "周日")->setChecked(true);
    // Each bad field and the text its message must contain: the piece that does not read, in curly
    // quotes (an empty piece after a trailing comma shows as “”), or a separate prompt when the
    // field is empty.
    const struct {
        const char* text;
        const char* named;
    } bad[] = {
        {"09:30, 25:00", "“25:00”"}, {"9点半", "“9点半”"}, {"09:30,", "“”"},
        {"", "请填写开始时间"},      {"0930", "“0930”"},
    };
    for (const auto& row : bad) {
        SCOPED_TRACE(row.text);
        times->setText(QString::fromUtf8(row.text));
        ok->click();
        // A refused value keeps the dialog open, and the message begins with the friends' box name
        // so the user knows which broadcast failed.
        ASSERT_TRUE(dialog->isVisible());
        EXPECT_TRUE(problem->text().startsWith(QStringLiteral("群发好友")));
        EXPECT_TRUE(problem->text().contains(QString::fromUtf8(row.named)))
            << problem->text().toStdString();
    }
    // No refused attempt reaches the setSchedule hook.
    EXPECT_EQ(scheduleSets, 0);

    // The input method's full-width comma reads as well.
    times->setText(QStringLiteral("20:00，09:30"));
    // The group box is switched to "不定时" so the same OK stores an empty group schedule alongside
    // the friends' one.
    day(group, "不定时")->setChecked(true);
    ok->click();
    Settle();
    EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());
    EXPECT_FALSE(schedules[0].has_value());
    ASSERT_TRUE(schedules[1].has_value());
    // Wednesday and Sunday give the days key "3,7"; the times "20:00，09:30" come back sorted as
    // "09:30,20:00".
    EXPECT_EQ(schedules[1]->DaysKey(), "3,7");
    EXPECT_EQ(schedules[1]->TimesKey(), "09:30,20:00");

    // The tray menu opens it too, with the values in force; "取消" changes nothing.
    QAction* entry = nullptr;
    // Searches the tray menu by caption; if several actions match, the last one wins.
    for (QAction* action : window->Tray().Menu()->actions())
        if (action->text() == QStringLiteral("定时…")) entry = action;
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    dialog = OpenDialog<ScheduleDialog>();
    ASSERT_NE(dialog, nullptr);
    friends = FindNamed<QGroupBox>(*dialog, "群发好友定时");
    EXPECT_TRUE(day(friends, "周三")->isChecked());
    EXPECT_EQ(FindNamed<QLineEdit>(*friends, "Times")->text(), QStringLiteral("09:30,20:00"));
    EXPECT_TRUE(day(FindNamed<QGroupBox>(*dialog, "群发群定时"), "不定时")->isChecked());
    // The friends' box is changed and then cancelled, so scheduleSets stays at the 2 calls from
    // the earlier OK, one per box, and the friends' schedule is kept.
    day(friends, "不定时")->setChecked(true);
    FindNamed<QPushButton>(*dialog, "取消")->click();
    Settle();
    EXPECT_EQ(scheduleSets, 2);
    EXPECT_TRUE(schedules[1].has_value());
}

}  // namespace
}  // namespace wxp::gui
