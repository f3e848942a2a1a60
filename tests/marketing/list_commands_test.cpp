/*
 * Tests ListCommands, which applies flow and content edits to a domain::Model and a MarketingStore
 * together. Each test opens a store in a fresh temporary directory and attaches a listener to the
 * model's notices, so refusals and write failures can be counted. After the edits, the tests check
 * the model against what a separate reader finds in "mdb.mdb", or against a second ListCommands
 * opened on the same directory. Open comes before any edit, and Load fills the model from rows
 * already stored.
 */
#include "marketing/list_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "marketing/typed_flows.h"
#include "support/temp_dir.h"

namespace wxp::marketing {
namespace {

namespace fs = std::filesystem;

// Collects every notice in the order it is heard, so tests can count and inspect them; unlike a
// listener shared across threads, it holds no lock.
struct Heard final : domain::NoticeListener {
    void OnNotice(const domain::Notice& notice) override { notices.push_back(notice); }
    std::vector<domain::Notice> notices;
};

class ListCommandsTest : public ::testing::Test {
  protected:
    // heard is declared after model, so it already exists here; detaching in the destructor body
    // runs before members are destroyed, so the notice list never holds a destroyed listener.
    ListCommandsTest() { model.notices.Listeners().Attach(heard); }
    ~ListCommandsTest() override { model.notices.Listeners().Detach(heard); }

    // A second store opened only for reading shows what was really written, apart from the
    // fixture's own open store; if nothing can be read, the empty list makes the comparison fail
    // instead of throwing.
    std::vector<FlowRecord> StoredFlows() {
        MarketingStore reader;
        EXPECT_EQ(reader.OpenForReading(dir / "mdb.mdb"), MarketingStore::OpenStatus::Opened);
        return reader.Flows().value_or(std::vector<FlowRecord>{});
    }

    test::TempDir temp;
    // A reference into temp, so temp must be declared before it.
    const fs::path& dir = temp.Path();
    MarketingStore store;
    domain::Model model;
    Heard heard;
    // Declared after store and model, so both exist when it is built.
    ListCommands lists{store, model};
};

// One keyword and a reply text; every other field keeps its default.
domain::Flow TextFlow(std::string keyword, std::string reply) {
    return domain::Flow{.keywords = {std::move(keyword)}, .replyText = std::move(reply)};
}

// Every edit lands in the model and in the store together, in the order the flows are tried;
// a restart reads back what was shown.
TEST_F(ListCommandsTest, EditsReachTheModelAndTheStoreInOneOrder) {
    ASSERT_EQ(lists.Open(dir), MarketingStore::OpenStatus::Created);
    lists.Load();
    ASSERT_TRUE(lists.AddFlow(TextFlow("价格", "十元")).Done());
    ASSERT_TRUE(lists.AddFlow(domain::Flow{.catchAll = true, .replyText = "稍后回复"}).Done());
    // A keyword flow added after the catch-all goes before it: the catch-all is tried last.
    const EditResult added = lists.AddFlow(TextFlow("地址", "北京"));
    ASSERT_TRUE(added.Done());
    // With 价格 at 0 and the catch-all at 1, the new flow takes index 1 and pushes the catch-all to
    // 2.
    EXPECT_EQ(added.index, 1u);
    // After the move the order is 地址, 价格, catch-all, which the check on the first keyword below
    // relies on.
    ASSERT_TRUE(lists.MoveFlow(1, 0).Done());
    ASSERT_TRUE(lists.AddContent(domain::BroadcastList::Group, domain::Content::Text("早")).Done());

    // Equal records mean the store holds the same flows as the model, in the same order.
    EXPECT_EQ(StoredFlows(), RecordsOf(*model.flows.All()));
    EXPECT_EQ((*model.flows.All())[0].keywords, std::vector<std::string>{"地址"});

    // A new model, store and command set on the same directory stand in for the next start.
    domain::Model after;
    MarketingStore reopened;
    ListCommands again(reopened, after);
    ASSERT_EQ(again.Open(dir), MarketingStore::OpenStatus::Opened);
    again.Load();
    EXPECT_EQ(*after.flows.All(), *model.flows.All());
    EXPECT_EQ(*after.groupContents.All(), *model.groupContents.All());
}

// What an editor must not send is refused before anything is stored.
TEST_F(ListCommandsTest, RefusalsStoreNothing) {
    ASSERT_EQ(lists.Open(dir), MarketingStore::OpenStatus::Created);
    ASSERT_TRUE(lists.AddFlow(domain::Flow{.catchAll = true, .replyText = "稍后回复"}).Done());
    struct Case {
        const char* name;
        EditResult result;
        domain::Refusal refusal;
    };
    // Each edit runs as the array is built, in the listed order, so later cases see earlier ones;
    // the catch-all case first adds 价格 (stored, placed before the catch-all) and only then tries
    // moving the catch-all at 1 to 0.
    const Case cases[] = {
        {"blank content",
         lists.AddContent(domain::BroadcastList::Group, domain::Content::Text("   ")),
         domain::Refusal::EmptyText},
        {"empty keyword", lists.AddFlow(TextFlow("", "十元")), domain::Refusal::EmptyKeyword},
        {"invitation without a group",
         lists.AddFlow(domain::Flow{.keywords = {"进群"}, .action = domain::FlowAction::Invite}),
         domain::Refusal::NoGroup},
        {"catch-all moved before another flow",
         (lists.AddFlow(TextFlow("价格", "十元")), lists.MoveFlow(1, 0)),
         domain::Refusal::CatchAllNotLast},
        {"missing picture",
         lists.AddContent(domain::BroadcastList::Friend,
                          domain::Content::Picture((dir / "none.png").string())),
         domain::Refusal::PictureMissing},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result.refusal, c.refusal) << c.name;
        EXPECT_FALSE(c.result.Done()) << c.name;
    }
    // Only the 价格 flow got through, so the store and the model agree on two flows and no group
    // content.
    EXPECT_EQ(StoredFlows(), RecordsOf(*model.flows.All()));
    EXPECT_EQ(model.flows.Count(), 2u);
    EXPECT_EQ(model.groupContents.Count(), 0u);
}

// A store that cannot be written leaves the lists as they were and says so once.
TEST_F(ListCommandsTest, AFailedWriteLeavesTheListsAsTheyWere) {
    ASSERT_EQ(lists.Open(dir), MarketingStore::OpenStatus::Created);
    ASSERT_TRUE(lists.AddFlow(TextFlow("价格", "十元")).Done());
    // With the store closed under the commands, the next write has to fail.
    store.Close();
    // Cleared so that only the notice about the failed write is counted.
    heard.notices.clear();
    const EditResult result = lists.AddFlow(TextFlow("地址", "北京"));
    EXPECT_TRUE(result.storeFailed);
    EXPECT_EQ(model.flows.Count(), 1u);
    ASSERT_EQ(heard.notices.size(), 1u);
    EXPECT_TRUE(heard.notices[0].Is<domain::notice::StoreWriteFailed>());
}

// A stored row an editor would refuse is loaded, not dropped, and said with its row.
TEST_F(ListCommandsTest, StoredRowsAnEditorWouldRefuseAreSaid) {
    {
        // Rows written straight into the store skip the editor's checks: a catch-all (empty
        // keyword) stored first, and blank group content.
        MarketingStore seed;
        ASSERT_EQ(seed.Open(dir / "mdb.mdb"), MarketingStore::OpenStatus::Created);
        ASSERT_TRUE(seed.AddFlow({"消息类型", "", "发送消息", "都回复"}));
        ASSERT_TRUE(seed.AddFlow({"消息类型", "价格", "发送消息", "十元"}));
        ASSERT_TRUE(seed.AddContent(domain::BroadcastList::Group, "  "));
    }
    ASSERT_EQ(lists.Open(dir), MarketingStore::OpenStatus::Opened);
    lists.Load();
    EXPECT_EQ(model.flows.Count(), 2u);
    // Stored at row 0, the catch-all is moved to the end when loaded.
    EXPECT_TRUE((*model.flows.All())[1].catchAll) << "the catch-all is tried last";
    EXPECT_EQ(model.groupContents.Count(), 1u);
    ASSERT_EQ(heard.notices.size(), 2u);
    ASSERT_TRUE(heard.notices[0].Is<domain::notice::StoredFlowProblem>());
    // The row is the position in the stored table, where the catch-all sat first.
    EXPECT_EQ(heard.notices[0].As<domain::notice::StoredFlowProblem>()->row, 0u);
    ASSERT_TRUE(heard.notices[1].Is<domain::notice::StoredContentProblem>());
    EXPECT_EQ(heard.notices[1].As<domain::notice::StoredContentProblem>()->problem,
              domain::Refusal::EmptyText);
}

}  // namespace
}  // namespace wxp::marketing
