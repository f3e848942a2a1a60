/*
 * Tests the persistent store of reply flows and of the two broadcast content lists, each test
 * opening it on a file in its own temporary directory. A missing file is created with three empty
 * tables. An existing one is reopened with its rows in insertion order. A file that does not read
 * as the expected schema is reported unreadable and left byte-for-byte unchanged. Edits address
 * rows by their zero-based position in the listed order, so indices shift after a delete and a
 * replace renumbers them. Some tests open the file directly with SQLite, to build foreign schemas
 * or to hold the write lock, and one plants a hard link at the store's name.
 */
#include "marketing/marketing_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/temp_dir.h"

namespace wxp::marketing {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes, so a test can compare a file's exact contents before and
// after an operation.
std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the caller goes on.
void WriteBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

class MarketingStoreTest : public ::testing::Test {
  protected:
    // Returns only the text of each row of one content table, in listed order; value() throws if
    // the read failed, so a failed read ends the test with an error.
    std::vector<std::string> ContentTexts(domain::BroadcastList table) {
        std::vector<std::string> texts;
        const auto records = store_.Contents(table);
        for (const auto& record : records.value()) texts.push_back(record.content);
        return texts;
    }

    test::TempDir temp_;
    // Binds to the path held by temp_; it is declared after temp_ so that it refers to an already
    // constructed member.
    const fs::path& dir_ = temp_.Path();
    // The store file's standard name inside that directory; it needs dir_ to be initialized first,
    // which declaration order guarantees.
    const fs::path file_ = dir_ / std::string(kStoreFileName);
    // Starts closed, and each test opens it itself; being declared last, it is destroyed before
    // temp_.
    MarketingStore store_;
};

TEST_F(MarketingStoreTest, MissingFileIsCreatedWithThreeEmptyTables) {
    ASSERT_EQ(store_.Open(file_), MarketingStore::OpenStatus::Created);
    EXPECT_TRUE(fs::exists(file_));
    // Each read succeeds and yields no rows; value() would throw if the read itself had failed.
    EXPECT_TRUE(store_.Flows().value().empty());
    EXPECT_TRUE(store_.Contents(domain::BroadcastList::Group).value().empty());
    EXPECT_TRUE(store_.Contents(domain::BroadcastList::Friend).value().empty());
}

TEST_F(MarketingStoreTest, ExistingFileIsKeptWithItsRecordsInTableOrder) {
    ASSERT_EQ(store_.Open(file_), MarketingStore::OpenStatus::Created);
    // The second field holds alternatives separated by '|' and the fourth a comma-separated list,
    // and both must come back unchanged.
    const FlowRecord first{"消息类型", "价格|多少钱", "发送消息", "十元"};
    const FlowRecord second{"红包类型", "收到红包", "拉他进群", "群一,群二"};
    ASSERT_TRUE(store_.AddFlow(first));
    ASSERT_TRUE(store_.AddFlow(second));
    ASSERT_TRUE(store_.AddContent(domain::BroadcastList::Group, "群内容"));
    ASSERT_TRUE(store_.AddContent(domain::BroadcastList::Friend, "好友内容"));
    // Closing before reopening makes the second Open find an existing file, so it must report
    // Opened rather than Created.
    store_.Close();

    MarketingStore reopened;
    ASSERT_EQ(reopened.Open(file_), MarketingStore::OpenStatus::Opened);
    // Rows come back in insertion order and are compared field by field through FlowRecord's
    // equality.
    EXPECT_EQ(reopened.Flows().value(), (std::vector<FlowRecord>{first, second}));
    EXPECT_EQ(reopened.Contents(domain::BroadcastList::Group).value(),
              std::vector<ContentRecord>{{"群内容"}});
    EXPECT_EQ(reopened.Contents(domain::BroadcastList::Friend).value(),
              std::vector<ContentRecord>{{"好友内容"}});
}

// A file we cannot read as our database may hold the user's only copy of something; it must be
// left exactly as it was, and every operation on the store must fail instead of writing.
TEST_F(MarketingStoreTest, UnreadableFileIsNeverTouched) {
    // Each case builds a file the store must refuse: non-database bytes, zero bytes, a valid
    // SQLite database with unrelated tables, and one whose flow table has one column too few.
    struct Case {
        const char* name;
        void (*make)(const fs::path&);
    };
    const Case cases[] = {
        {"garbage",
         [](const fs::path& f) { WriteBytes(f, std::string(5000, 'x') + "Standard Jet DB"); }},
        {"empty file", [](const fs::path& f) { WriteBytes(f, ""); }},
        {"sqlite without our tables",
         [](const fs::path& f) {
             sqlite3* db = nullptr;
             sqlite3_open(f.c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE other (a TEXT); INSERT INTO other VALUES ('keep');",
                          nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
        {"sqlite missing one column",
         [](const fs::path& f) {
             sqlite3* db = nullptr;
             sqlite3_open(f.c_str(), &db);
             // Uses the store's own table names but gives the flow table only three text columns,
             // so only a check of the columns tells it apart.
             sqlite3_exec(db,
                          "CREATE TABLE 流程 (编号 INTEGER PRIMARY KEY, 收到消息类型 TEXT, "
                          "消息内容 TEXT, 操作类型 TEXT);"
                          "CREATE TABLE 群群发 (编号 INTEGER PRIMARY KEY, 内容 TEXT);"
                          "CREATE TABLE 好友群发 (编号 INTEGER PRIMARY KEY, 内容 TEXT);",
                          nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from no file, since the previous case's file is still there.
        fs::remove(file_);
        c.make(file_);
        // Snapshot of the exact bytes, compared after every operation below has been tried.
        const std::string before = ReadBytes(file_);

        // A fresh store for each case, so no open state carries over from the previous case.
        MarketingStore store;
        EXPECT_EQ(store.Open(file_), MarketingStore::OpenStatus::Unreadable);
        EXPECT_FALSE(store.IsOpen());
        // A failed read gives no result at all, which is distinct from an empty list.
        EXPECT_FALSE(store.Flows().has_value());
        EXPECT_FALSE(store.AddFlow({"消息类型", "", "发送消息", "x"}));
        EXPECT_FALSE(store.AddContent(domain::BroadcastList::Group, "x"));
        EXPECT_FALSE(store.DeleteAllFlows());
        // Replacing with empty lists must fail too, rather than clearing the tables.
        EXPECT_FALSE(store.ReplaceFlows({}));
        EXPECT_FALSE(store.ReplaceContents(domain::BroadcastList::Group, {}));

        EXPECT_EQ(ReadBytes(file_), before);
        // SQLite creates a rollback journal next to the file when it begins a write, so its
        // absence shows that no write was started.
        EXPECT_FALSE(fs::exists(file_.string() + "-journal"));
    }
}

TEST_F(MarketingStoreTest, MissingDirectoryFailsWithoutCreatingAnything) {
    // Open must not create parent directories, and a path in a missing directory reports Failed,
    // not Unreadable.
    EXPECT_EQ(store_.Open(dir_ / "absent" / "mdb.mdb"), MarketingStore::OpenStatus::Failed);
    EXPECT_FALSE(fs::exists(dir_ / "absent"));
}

// Row indices are zero-based positions in the current listing, not stored ids.
TEST_F(MarketingStoreTest, ModifyAndDeleteAddressRecordsByRowIndex) {
    ASSERT_EQ(store_.Open(file_), MarketingStore::OpenStatus::Created);
    const FlowRecord a{"消息类型", "a", "发送消息", "A"};
    const FlowRecord b{"消息类型", "b", "发送消息", "B"};
    const FlowRecord c{"消息类型", "c", "发送消息", "C"};
    const FlowRecord changed{"红包类型", "收到红包", "拉他进群", "群"};
    for (const auto& flow : {a, b, c}) ASSERT_TRUE(store_.AddFlow(flow));

    // Index 1 is b, the second record added.
    ASSERT_TRUE(store_.ModifyFlow(1, changed));
    EXPECT_EQ(store_.Flows().value(), (std::vector<FlowRecord>{a, changed, c}));

    // Deleting the first record must shift the indices: row 0 is then the former row 1.
    ASSERT_TRUE(store_.DeleteFlow(0));
    EXPECT_EQ(store_.Flows().value(), (std::vector<FlowRecord>{changed, c}));
    // After the delete, index 1 names c, so c is the record replaced by a.
    ASSERT_TRUE(store_.ModifyFlow(1, a));
    EXPECT_EQ(store_.Flows().value(), (std::vector<FlowRecord>{changed, a}));

    // A record added after deletions still lands at the end.
    ASSERT_TRUE(store_.AddFlow(b));
    EXPECT_EQ(store_.Flows().value(), (std::vector<FlowRecord>{changed, a, b}));

    // -1 is negative, 3 equals the row count and 100 is far beyond it; each must be rejected with
    // the rows left unchanged, as the check after the loop shows.
    for (int bad : {-1, 3, 100}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(store_.ModifyFlow(bad, c));
        EXPECT_FALSE(store_.DeleteFlow(bad));
    }
    EXPECT_EQ(store_.Flows().value(), (std::vector<FlowRecord>{changed, a, b}));

    ASSERT_TRUE(store_.DeleteAllFlows());
    EXPECT_TRUE(store_.Flows().value().empty());
    EXPECT_TRUE(store_.DeleteAllFlows());  // on an empty table: nothing to do, not a failure
}

// The group and friend lists live in separate tables, so an index that is valid in one can be out
// of range in the other.
TEST_F(MarketingStoreTest, ContentTablesAreSeparateAndDeleteByRow) {
    ASSERT_EQ(store_.Open(file_), MarketingStore::OpenStatus::Created);
    for (const char* text : {"一", "二", "三"})
        ASSERT_TRUE(store_.AddContent(domain::BroadcastList::Group, text));
    ASSERT_TRUE(store_.AddContent(domain::BroadcastList::Friend, "好友"));

    // Removes 二, the middle group row.
    ASSERT_TRUE(store_.DeleteContent(domain::BroadcastList::Group, 1));
    EXPECT_EQ(ContentTexts(domain::BroadcastList::Group), (std::vector<std::string>{"一", "三"}));
    // The friend table has one row, so index 1 is past its end and fails, even though the group
    // table has a row 1.
    EXPECT_FALSE(store_.DeleteContent(domain::BroadcastList::Friend, 1));
    EXPECT_EQ(ContentTexts(domain::BroadcastList::Friend), std::vector<std::string>{"好友"});
}

// A reordered list is written whole, in one transaction, into its own table only; the rows'
// numbers follow the new order, so the row indices of the next edits name the rows shown.
TEST_F(MarketingStoreTest, ReplacingATableKeepsTheGivenOrderAndTheOtherTables) {
    ASSERT_EQ(store_.Open(file_), MarketingStore::OpenStatus::Created);
    const FlowRecord a{"消息类型", "a", "发送消息", "A"};
    // An empty message content must be stored and returned like any other text.
    const FlowRecord b{"消息类型", "", "发送消息", "B"};
    ASSERT_TRUE(store_.AddFlow(a));
    ASSERT_TRUE(store_.AddFlow(b));
    for (const char* text : {"一", "二"})
        ASSERT_TRUE(store_.AddContent(domain::BroadcastList::Group, text));
    ASSERT_TRUE(store_.AddContent(domain::BroadcastList::Friend, "好友"));

    ASSERT_TRUE(store_.ReplaceFlows({b, a}));
    // The new group list includes 三, which was never added, so the replace writes the given list
    // whole rather than reordering the existing rows.
    ASSERT_TRUE(store_.ReplaceContents(domain::BroadcastList::Group, {{"二"}, {"一"}, {"三"}}));
    EXPECT_EQ(store_.Flows().value(), (std::vector<FlowRecord>{b, a}));
    EXPECT_EQ(ContentTexts(domain::BroadcastList::Group),
              (std::vector<std::string>{"二", "一", "三"}));
    EXPECT_EQ(ContentTexts(domain::BroadcastList::Friend), std::vector<std::string>{"好友"});
    // Index 0 now names 二, the first row of the new order, so the delete leaves 一 and 三.
    ASSERT_TRUE(store_.DeleteContent(domain::BroadcastList::Group, 0));
    EXPECT_EQ(ContentTexts(domain::BroadcastList::Group), (std::vector<std::string>{"一", "三"}));

    // An empty list clears the table and still counts as success.
    ASSERT_TRUE(store_.ReplaceFlows({}));
    EXPECT_TRUE(store_.Flows().value().empty());
}

TEST_F(MarketingStoreTest, TextsRoundTripExactly) {
    ASSERT_EQ(store_.Open(file_), MarketingStore::OpenStatus::Created);
    std::string longText;
    while (longText.size() < 3000 * 3) longText += "长";  // 3,000 characters, 9,000 bytes
    // Quotes, semicolons and SQL fragments must all be stored as data and read back byte for byte.
    const std::string texts[] = {
        longText,
        "",
        "it's \"quoted\"; and; semicolons",
        "'); DROP TABLE \"流程\"; --",
        "\" OR 1=1 --",
        "line one\r\nline two\\n",
        "[图片]/home/user/图片/a b.jpg",
        std::string("nul\0inside", 10),
    };
    for (const std::string& text : texts) {
        ASSERT_TRUE(store_.AddContent(domain::BroadcastList::Friend, text));
        ASSERT_TRUE(store_.AddFlow({"消息类型", text, "发送消息", text}));
    }
    store_.Close();
    // The same object can be reopened after Close, and reopening makes the reads below come from
    // the file.
    ASSERT_EQ(store_.Open(file_), MarketingStore::OpenStatus::Opened);

    const auto contents = store_.Contents(domain::BroadcastList::Friend).value();
    const auto flows = store_.Flows().value();
    ASSERT_EQ(contents.size(), std::size(texts));
    ASSERT_EQ(flows.size(), std::size(texts));
    for (size_t i = 0; i < std::size(texts); ++i) {
        EXPECT_EQ(contents[i].content, texts[i]) << i;
        EXPECT_EQ(flows[i].messageContent, texts[i]) << i;
        EXPECT_EQ(flows[i].actionContent, texts[i]) << i;
    }
    // Confirms that the first text really is 9,000 bytes, so the comparisons above covered the
    // long case.
    EXPECT_EQ(contents[0].content.size(), 9000u);
}

// Another program holding the write lock: the write fails, and nothing half-done remains.
TEST_F(MarketingStoreTest, LockedFileFailsTheWriteAndKeepsTheTables) {
    ASSERT_EQ(store_.Open(file_), MarketingStore::OpenStatus::Created);
    ASSERT_TRUE(store_.AddFlow({"消息类型", "k", "发送消息", "r"}));

    sqlite3* other = nullptr;
    // A second, independent connection to the same file stands in for another program.
    ASSERT_EQ(sqlite3_open(file_.c_str(), &other), SQLITE_OK);
    // BEGIN EXCLUSIVE takes a lock that keeps other connections from writing until the transaction
    // ends.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_FALSE(store_.AddFlow({"消息类型", "k2", "发送消息", "r2"}));
    // Deletion must fail under the lock as well, leaving the one row in place.
    EXPECT_FALSE(store_.DeleteFlow(0));
    // Rolling back ends the other connection's transaction and releases its lock.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    // Neither failed write added or removed a row.
    EXPECT_EQ(store_.Flows().value().size(), 1u);
    // Once the lock is gone the same add succeeds, so the earlier failure left the store usable.
    EXPECT_TRUE(store_.AddFlow({"消息类型", "k2", "发送消息", "r2"}));
    EXPECT_EQ(store_.Flows().value().size(), 2u);
}

}  // namespace
}  // namespace wxp::marketing

namespace wxp::marketing {
namespace {

// The store is written in place by SQLite: a hard link planted at its name (or its journal's)
// is replaced by a copy before the store is opened for writing, so the other name never
// changes; reading the copy gives what the file held.
TEST(StoreLinks, AHardLinkAtTheStoreIsNotWrittenThrough) {
    test::TempDir temp;
    const fs::path file = temp.Path() / std::string(kStoreFileName);
    const fs::path other = temp.Path() / "elsewhere.mdb";
    {
        // The block scope destroys the seeding store before the link is made.
        MarketingStore seeded;
        ASSERT_EQ(seeded.Open(other), MarketingStore::OpenStatus::Created);
        ASSERT_TRUE(seeded.AddContent(domain::BroadcastList::Group, "早上好"));
    }
    const std::string before = ReadBytes(other);
    // Both names now refer to the same file data, with a link count of two.
    fs::create_hard_link(other, file);

    MarketingStore store;
    ASSERT_EQ(store.Open(file), MarketingStore::OpenStatus::Opened);
    // Opening has already separated the names: the store's name is now its own file with a single
    // link.
    EXPECT_EQ(fs::hard_link_count(file), 1u);
    ASSERT_TRUE(store.AddContent(domain::BroadcastList::Group, "晚上好"));
    const auto contents = store.Contents(domain::BroadcastList::Group);
    ASSERT_TRUE(contents.has_value());
    // Both the copied row and the new one are present.
    EXPECT_EQ(contents->size(), 2u);
    EXPECT_EQ(ReadBytes(other), before);
    // The other name is once more the only link to its data.
    EXPECT_EQ(fs::hard_link_count(other), 1u);
}

}  // namespace
}  // namespace wxp::marketing
