// The window's friend and group lists over the domain's contact lists: changes made by workers
// replayed in order, ticks shared both ways and reaching the contact the user saw.
#include "gui/contact_list_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <functional>
#include <thread>

#include "gui_test_support.h"

namespace wxp::gui {
namespace {

using testing::App;
using testing::Settle;

// Builds the i-th test group: Group(2) has userName "@@g2" and name "群2". These are the keys the
// Remove steps and the tick checks below use.
domain::Contact Group(int i) {
    return {.userName = "@@g" + std::to_string(i), .name = "群" + std::to_string(i)};
}

// Every row the model shows is the list's contact, with its tick.
void ExpectSameAsList(const ContactListModel& model, const domain::ContactList& list) {
    // Reads all entries in one call, from 0 for Count() items, so every row is compared against a
    // single snapshot of the list.
    const std::vector<domain::ContactEntry> entries = list.Entries(0, list.Count());
    // ASSERT ends the helper on a row-count mismatch before entries could be indexed past its end.
    ASSERT_EQ(static_cast<std::size_t>(model.rowCount()), entries.size());
    for (int r = 0; r < model.rowCount(); ++r) {
        const domain::ContactEntry& e = entries[static_cast<std::size_t>(r)];
        const auto cell = [&](int c) { return model.data(model.index(r, c)).toString(); };
        EXPECT_EQ(cell(ContactListModel::kOrdinal), QString::number(e.contact.ordinal)) << r;
        EXPECT_EQ(cell(ContactListModel::kName).toStdString(), e.contact.name) << r;
        EXPECT_EQ(cell(ContactListModel::kUserName).toStdString(), e.contact.userName) << r;
        // Ticks are read only from column 0, the one column the model flags as user-checkable.
        EXPECT_EQ(model.data(model.index(r, 0), Qt::CheckStateRole).toInt(),
                  e.ticked ? Qt::Checked : Qt::Unchecked)
            << r;
    }
}

class ContactListModelTest : public ::testing::Test {
  protected:
    // App() runs before any model is built here, since the Qt models need an application object.
    ContactListModelTest() { App(); }
    domain::ContactList list;
};

TEST_F(ContactListModelTest, ShowsTheColumnsTheListsAlwaysHad) {
    // The length 7 keeps the embedded NUL: three UTF-8 bytes, the NUL, then three more.
    list.Add(domain::Contact{.userName = "@u", .name = std::string("前\0后", 7)});
    ContactListModel model(list, QStringLiteral("好友名称"), QString());
    // The column-1 header is the title passed in; the last three headers are empty here.
    const QStringList titles = {"序号", "好友名称", "", "", ""};
    ASSERT_EQ(model.columnCount(), titles.size());
    for (int c = 0; c < titles.size(); ++c)
        EXPECT_EQ(model.headerData(c, Qt::Horizontal).toString(), titles[c]);
    // The first contact added shows ordinal 1, so ordinals count from 1.
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("1"));
    // A NUL the name kept is drawn, not the end of the text.
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QString::fromUtf8("前\u2400后"));
    EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsUserCheckable);
}

TEST_F(ContactListModelTest, QueuedChangesReplayInOrder) {
    list.Add({Group(0), Group(1)});
    ContactListModel model(list, QStringLiteral("群名称"), QStringLiteral(" "));
    // In Fatal mode the tester stops the test on any row signal inconsistent with the model's
    // answers, including those a Flush replays.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 2);

    // Each step is checked both replayed alone and piled up behind the others.
    const std::vector<std::function<void()>> steps = {
        [&] {
            list.Add({Group(2), Group(3), Group(4)});
        },
        [&] { list.Remove("@@g1"); },
        [&] { list.SetTicked(2, true); },
        [&] { list.Remove("@@g4"); },
        [&] { list.Clear(); },
        [&] { list.Add(Group(7)); },
        [&] {
            list.Add({Group(8), Group(9)});
        },
        [&] { list.InvertTicks(); },
        [&] { list.Remove("@@g7"); },
    };
    // First pass: each change is flushed and compared on its own.
    for (const auto& step : steps) {
        step();
        model.Flush();
        ExpectSameAsList(model, list);
    }
    // Empties list and model so the second pass runs every step on a worker, piling all changes up
    // before one Flush replays them.
    list.Clear();
    model.Flush();
    std::thread worker([&] {
        for (const auto& step : steps) step();
    });
    worker.join();
    model.Flush();
    ExpectSameAsList(model, list);
}

TEST_F(ContactListModelTest, TicksAreTheListsInBothDirections) {
    for (int i = 0; i < 4; ++i) list.Add(Group(i));
    ContactListModel model(list, QStringLiteral("好友名称"), QString());
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // A tick on column 0 is written straight into the list, with no Flush needed.
    EXPECT_TRUE(model.setData(model.index(2, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(list.IsTicked(2));
    // The same check state on column 1 is refused.
    EXPECT_FALSE(model.setData(model.index(2, 1), Qt::Checked, Qt::CheckStateRole));

    // Before this, only row 2 is ticked; inverting unticks it and ticks rows 0, 1 and 3. The model
    // sees the change only once Settle runs the queued events.
    std::thread([&] { list.InvertTicks(); }).join();
    Settle();
    EXPECT_FALSE(changed.isEmpty());
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(model.data(model.index(r, 0), Qt::CheckStateRole).toInt(),
                  r == 2 ? Qt::Unchecked : Qt::Checked)
            << "row " << r;
}

TEST_F(ContactListModelTest, TickReachesTheContactShownEvenWithARemovalOnItsWay) {
    for (int i = 0; i < 4; ++i) list.Add(Group(i));
    ContactListModel model(list, QStringLiteral("群名称"), QStringLiteral(" "));

    // A broadcast takes group 0 out; before the view hears of it the user ticks the row that
    // shows group 2.
    std::thread([&] { list.Remove("@@g0"); }).join();
    // The removal is not flushed yet, so row 2 still shows 群2, though the list now holds 群2 at
    // index 1 and 群3 at index 2.
    ASSERT_EQ(model.data(model.index(2, 1)).toString(), QStringLiteral("群2"));
    // The tick must land on 群2, the contact shown, not on 群3, which now sits at list index 2.
    EXPECT_TRUE(model.setData(model.index(2, 0), Qt::Checked, Qt::CheckStateRole));

    EXPECT_EQ(list.TickedNames(), std::vector<std::string>{"群2"});
    // After Flush the row for group 0 is gone and 群2 moves up to row 1, still ticked.
    model.Flush();
    ExpectSameAsList(model, list);
    EXPECT_EQ(model.data(model.index(1, 0), Qt::CheckStateRole).toInt(), Qt::Checked);
}

}  // namespace
}  // namespace wxp::gui
