/*
 * Tests the shell functions that tie a MarketingStore file to the window's tables: opening or
 * creating "mdb.mdb" in a directory, with any problem shown in the prompt, refilling the flow list
 * and both content lists from the store, and adding, saving and deleting through them. Each test
 * uses a fresh temporary directory, and StartUp follows the shell's order of opening and then
 * reloading. The checks cover the cells of each row, the selection and the prompt text. They also
 * confirm that a file which cannot be read is left exactly as it was and that refused actions
 * claim no success.
 */
#include "marketing/marketing_lists.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/temp_dir.h"
#include "views/notice_text.h"
#include "views/window_state.h"

namespace wxp::marketing {
namespace {

namespace fs = std::filesystem;

// Copies each row's cells in index order so a whole table can be compared in one EXPECT_EQ.
std::vector<views::Cells> Rows(const views::TableModel& list) {
    std::vector<views::Cells> rows;
    for (size_t i = 0; i < list.RowCount(); ++i) rows.push_back(list.Row(i));
    return rows;
}

class MarketingListsTest : public ::testing::Test {
  protected:
    // Start-up as the shell does it: open, then fill the lists.
    MarketingStore::OpenStatus StartUp() {
        // Problems are reported to window_; the reload still runs after a failed open, and in that
        // case the lists stay empty.
        const auto status = OpenMarketingStore(store_, dir_, window_);
        ReloadMarketingLists(store_, window_);
        return status;
    }

    test::TempDir temp_;
    // A reference to temp_'s path, so temp_ must be declared first; window_ likewise comes after
    // the model it is built from.
    const fs::path& dir_ = temp_.Path();
    MarketingStore store_;
    domain::Model model;
    views::WindowState window_{model};
};

TEST_F(MarketingListsTest, FirstStartCreatesTheFileQuietlyWithEmptyLists) {
    EXPECT_EQ(StartUp(), MarketingStore::OpenStatus::Created);
    EXPECT_TRUE(fs::exists(dir_ / "mdb.mdb"));
    EXPECT_EQ(window_.flowList.RowCount(), 0u);
    EXPECT_EQ(window_.groupContents.RowCount(), 0u);
    EXPECT_EQ(window_.friendContents.RowCount(), 0u);
    // An empty prompt means a first start shows no message.
    EXPECT_EQ(window_.prompt.Text(), "");
}

TEST_F(MarketingListsTest, ExistingStoreFillsTheListsInTableOrder) {
    {
        MarketingStore seed;
        ASSERT_EQ(seed.Open(dir_ / "mdb.mdb"), MarketingStore::OpenStatus::Created);
        ASSERT_TRUE(seed.AddFlow({"消息类型", "价格|多少钱", "发送消息", "十元"}));
        ASSERT_TRUE(seed.AddFlow({"红包类型", "收到红包", "拉他进群", "群一,群二"}));
        ASSERT_TRUE(seed.AddContent(domain::BroadcastList::Group, "早上好"));
        ASSERT_TRUE(seed.AddContent(domain::BroadcastList::Group, "[图片]/tmp/a.jpg"));
        ASSERT_TRUE(seed.AddContent(domain::BroadcastList::Friend, "新品上架"));
    }
    // A row placed before start-up must be gone afterwards: the reload replaces the table's rows
    // instead of adding to them, leaving only the two stored ones.
    window_.groupContents.AppendRow({"9", "stale row"});
    EXPECT_EQ(StartUp(), MarketingStore::OpenStatus::Opened);

    // Flow rows carry a fifth, empty cell; content rows hold a 1-based number followed by the
    // text.
    EXPECT_EQ(Rows(window_.flowList),
              (std::vector<views::Cells>{{"消息类型", "价格|多少钱", "发送消息", "十元", ""},
                                         {"红包类型", "收到红包", "拉他进群", "群一,群二", ""}}));
    EXPECT_EQ(Rows(window_.groupContents),
              (std::vector<views::Cells>{{"1", "早上好"}, {"2", "[图片]/tmp/a.jpg"}}));
    EXPECT_EQ(Rows(window_.friendContents), (std::vector<views::Cells>{{"1", "新品上架"}}));
}

TEST_F(MarketingListsTest, UnreadableFileIsReportedOnceAndLeftAlone) {
    // A text line followed by 4096 DEL bytes is not a database; the temporary stream closes at the
    // end of the statement, so the file is complete before start-up.
    const std::string garbage = "this is not a database\n" + std::string(4096, '\x7f');
    std::ofstream(dir_ / "mdb.mdb", std::ios::binary) << garbage;

    EXPECT_EQ(StartUp(), MarketingStore::OpenStatus::Unreadable);
    EXPECT_EQ(window_.prompt.Text(), views::NoticeLine(domain::notice::StoreUnreadable{}));
    EXPECT_EQ(window_.flowList.RowCount(), 0u);

    // The user may still press the buttons: nothing is written and no success is claimed.
    EXPECT_FALSE(AddContent(store_, window_, domain::BroadcastList::Group, "x"));
    // std::nullopt saves a new flow rather than changing a selected row; the last argument fills
    // the hidden fifth cell.
    EXPECT_FALSE(SaveFlow(store_, window_, std::nullopt, {"消息类型", "", "发送消息", "x"}, ""));
    EXPECT_EQ(window_.flowList.RowCount(), 0u);
    EXPECT_FALSE(DeleteAllFlows(store_, window_));

    // Reads the whole file back to show that no refused action wrote to it.
    std::ifstream in(dir_ / "mdb.mdb", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage);
}

TEST_F(MarketingListsTest, MissingDataDirectoryIsReported) {
    // An absent directory is not created, so the open fails with StoreNotCreated instead of
    // Created.
    EXPECT_EQ(OpenMarketingStore(store_, dir_ / "absent", window_),
              MarketingStore::OpenStatus::Failed);
    EXPECT_EQ(window_.prompt.Text(), views::NoticeLine(domain::notice::StoreNotCreated{}));
}

TEST_F(MarketingListsTest, DeletingTheSelectedContentRenumbersTheList) {
    ASSERT_EQ(StartUp(), MarketingStore::OpenStatus::Created);
    for (const char* text : {"一", "二", "三"})
        ASSERT_TRUE(AddContent(store_, window_, domain::BroadcastList::Group, text));
    ASSERT_TRUE(AddContent(store_, window_, domain::BroadcastList::Friend, "好友"));
    // Refills the tables from the store before a row is selected.
    ReloadMarketingLists(store_, window_);

    // Row 1 holds 二; after the delete the rest are renumbered 1 and 2 and the selection is
    // cleared.
    window_.groupContents.SetSelectedRow(1);
    EXPECT_EQ(DeleteSelectedContent(store_, window_, domain::BroadcastList::Group),
              DeleteOutcome::Deleted);
    EXPECT_EQ(Rows(window_.groupContents), (std::vector<views::Cells>{{"1", "一"}, {"2", "三"}}));
    EXPECT_FALSE(window_.groupContents.SelectedRow().has_value());
    EXPECT_EQ(window_.friendContents.RowCount(), 1u);

    // Nothing selected, or a selection left beyond the end: no record goes, nothing is claimed.
    EXPECT_EQ(DeleteSelectedContent(store_, window_, domain::BroadcastList::Group),
              DeleteOutcome::NothingSelected);
    // The friend list has one row, so row 5 counts the same as no selection.
    window_.friendContents.SetSelectedRow(5);
    EXPECT_EQ(DeleteSelectedContent(store_, window_, domain::BroadcastList::Friend),
              DeleteOutcome::NothingSelected);
    // The two refused deletes left both lists in the store untouched.
    EXPECT_EQ(store_.Contents(domain::BroadcastList::Group)->size(), 2u);
    EXPECT_EQ(store_.Contents(domain::BroadcastList::Friend)->size(), 1u);
    EXPECT_EQ(window_.prompt.Text(), "");
}

TEST_F(MarketingListsTest, FlowsAddedModifiedAndDeletedByListRow) {
    ASSERT_EQ(StartUp(), MarketingStore::OpenStatus::Created);
    const FlowRecord a{"消息类型", "a", "发送消息", "A"};
    const FlowRecord b{"红包类型", "收到红包", "拉他进群", "群一,群二"};
    const FlowRecord c{"消息类型", "c", "发送消息", "C"};

    // The editor's confirm shows the new flow at once, with the groups' user names hidden in
    // the last column, until the reload on close.
    ASSERT_TRUE(SaveFlow(store_, window_, std::nullopt, a, ""));
    // The user names appear in the fifth cell only until a reload; the stored record has four
    // fields, so the reload below leaves that cell empty.
    ASSERT_TRUE(SaveFlow(store_, window_, std::nullopt, b, "@@g1,@@g2"));
    EXPECT_EQ(window_.flowList.Row(1),
              (views::Cells{"红包类型", "收到红包", "拉他进群", "群一,群二", "@@g1,@@g2"}));
    ASSERT_TRUE(SaveFlow(store_, window_, std::nullopt, c, ""));
    ReloadMarketingLists(store_, window_);
    EXPECT_EQ(window_.flowList.Cell(1, 4), "");

    // Modify the row the user selected.
    const FlowRecord changed{"消息类型", "新", "发送消息", "改"};
    // Index 1 changes the selected row in place, keeping the stored order a, changed, c.
    ASSERT_TRUE(SaveFlow(store_, window_, 1, changed, ""));
    ReloadMarketingLists(store_, window_);
    EXPECT_EQ(store_.Flows().value(), (std::vector<FlowRecord>{a, changed, c}));
    EXPECT_EQ(window_.flowList.Row(1), (views::Cells{"消息类型", "新", "发送消息", "改", ""}));

    window_.flowList.SetSelectedRow(0);
    // Deleting row 0 moves the remaining rows up, so the changed flow becomes row 0.
    EXPECT_EQ(DeleteSelectedFlow(store_, window_), DeleteOutcome::Deleted);
    EXPECT_EQ(store_.Flows().value(), (std::vector<FlowRecord>{changed, c}));
    ASSERT_EQ(window_.flowList.RowCount(), 2u);
    EXPECT_EQ(window_.flowList.Cell(0, 1), "新");
    EXPECT_EQ(window_.flowList.Cell(1, 1), "c");

    EXPECT_TRUE(DeleteAllFlows(store_, window_));
    EXPECT_EQ(window_.flowList.RowCount(), 0u);
    EXPECT_TRUE(store_.Flows().value().empty());
    // Clearing an already empty table still reports success and leaves the prompt empty.
    EXPECT_TRUE(DeleteAllFlows(store_, window_));  // empty table: no change, no complaint
    EXPECT_EQ(window_.prompt.Text(), "");
}

}  // namespace
}  // namespace wxp::marketing
