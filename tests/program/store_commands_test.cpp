#include "program/store_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "marketing/history_db.h"
#include "marketing/marketing_store.h"
#include "support/temp_dir.h"

namespace wxp::program {
namespace {

namespace fs = std::filesystem;

class StoreCommandsTest : public ::testing::Test {
  protected:
    int Run(const std::vector<std::string>& args) {
        const OptionsParse parse = ParseOptions(args);
        EXPECT_TRUE(parse.Ok()) << parse.error;
        out_.str("");
        err_.str("");
        return RunStoreCommand(parse.options, dir_, out_, err_);
    }

    test::TempDir temp_;
    const fs::path& dir_ = temp_.Path();
    std::ostringstream out_;
    std::ostringstream err_;
};

TEST_F(StoreCommandsTest, AddedRecordsAreListedInOrder) {
    EXPECT_EQ(Run({"--add-flow", "消息类型", "价格|多少钱", "发送消息", "十元\r\n包邮"}), 0);
    EXPECT_EQ(Run({"--add-flow", "红包类型", "ignored", "拉他进群", "群一,群二"}), 0);
    EXPECT_EQ(Run({"--add-content", "group", "早上好"}), 0);
    EXPECT_EQ(Run({"--add-content", "friend", "'); DELETE FROM 好友群发; --"}), 0);
    EXPECT_EQ(Run({"--add-content", "friend", "[图片]/tmp/a.jpg"}), 0);

    EXPECT_EQ(Run({"--list-store"}), 0);
    EXPECT_EQ(out_.str(),
              "[流程]\n"
              "1\t消息类型\t价格|多少钱\t发送消息\t十元\\r\\n包邮\n"
              "2\t红包类型\t收到红包\t拉他进群\t群一,群二\n"
              "[群群发]\n"
              "1\t早上好\n"
              "[好友群发]\n"
              "1\t'); DELETE FROM 好友群发; --\n"
              "2\t[图片]/tmp/a.jpg\n");
    EXPECT_EQ(err_.str(), "");
}

TEST_F(StoreCommandsTest, ListsTheFriendsWhoOptedOut) {
    setenv("TZ", "UTC0", 1);
    tzset();
    {
        marketing::MarketingStore store;
        ASSERT_EQ(store.Open(dir_ / "mdb.mdb"), marketing::MarketingStore::OpenStatus::Created);
        ASSERT_TRUE(store.AddOptOut({"老周", "周师傅", 1'704'067'200'000}));
        ASSERT_TRUE(store.AddOptOut({"Tab\tName", "", 1'704'067'260'000}));
        ASSERT_TRUE(store.AddOptOut({"老周", "周师傅", 1'704'067'300'000}));  // once only
    }
    EXPECT_EQ(Run({"--list-optout"}), 0);
    EXPECT_EQ(out_.str(),
              "2024-01-01 00:00:00\t老周\t周师傅\n"
              "2024-01-01 00:01:00\tTab\\tName\t\n");
}

TEST_F(StoreCommandsTest, UnreadableStoreFailsAndStaysUnchanged) {
    std::ofstream(dir_ / "mdb.mdb", std::ios::binary) << "not a database";
    EXPECT_EQ(Run({"--add-content", "group", "x"}), 1);
    EXPECT_NE(err_.str().find("mdb.mdb"), std::string::npos);
    EXPECT_EQ(fs::file_size(dir_ / "mdb.mdb"), 14u);
    EXPECT_EQ(Run({"--list-store"}), 1);
    EXPECT_EQ(out_.str(), "");
}

// Local time is UTC here, so the dates and time texts do not depend on the machine.
TEST_F(StoreCommandsTest, HistoryIsPrintedOrExportedFromADate) {
    setenv("TZ", "UTC0", 1);
    tzset();
    EXPECT_EQ(Run({"--history"}), 0) << "no history yet is an empty one";
    EXPECT_EQ(out_.str(), "");
    EXPECT_FALSE(fs::exists(dir_ / "mdb.mdb"));

    constexpr std::int64_t kJan1 = 1'704'067'200'000;
    constexpr std::int64_t kDay = 86'400'000;
    {
        marketing::HistoryDb db;
        ASSERT_TRUE(db.OpenForWriting(dir_ / std::string(marketing::kHistoryFileName)));
        std::int64_t run = db.BeginRun(kJan1).value();
        state::EventLogRow late{"林小雨🌼", "收到消息", "价格\r\n多少", "发送消息",
                                "十元",    "已处理",   "@lin",         ""};
        ASSERT_TRUE(db.Apply(
            {marketing::EventWrite{
                 0, kJan1 + kDay - 1, {"甲", "收到消息", "早", "", "", "未处理", "@a", ""}},
             marketing::EventWrite{1, kJan1 + kDay, late},
             marketing::SendWrite{kJan1 + 2 * kDay + 5'000, marketing::ContentTable::Group,
                                  "周末爬山群", "周末见", "成功"}},
            run));
    }

    EXPECT_EQ(Run({"--history", "--since", "2024-01-02"}), 0);
    EXPECT_EQ(out_.str(),
              "2024-01-02 00:00:00\t收到消息\t林小雨🌼\t价格\\r\\n多少\t发送消息\t十元\t已处理\n"
              "2024-01-03 00:00:05\t群发群\t周末爬山群\t周末见\t\t\t成功\n");

    const fs::path csv = dir_ / "h.csv";
    EXPECT_EQ(Run({"--history", "--csv", csv.string()}), 0);
    std::ifstream in(csv, std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    EXPECT_TRUE(text.starts_with("\xEF\xBB\xBF\"时间\""));
    EXPECT_NE(text.find("\"2024-01-01 23:59:59\",\"收到消息\",\"甲\""), std::string::npos);
    // A header, three records and the line break inside one content.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);

    std::ofstream(dir_ / "history.sqlite", std::ios::binary | std::ios::trunc) << "not a database";
    EXPECT_EQ(Run({"--history"}), 1);
    EXPECT_NE(err_.str().find("history.sqlite"), std::string::npos);
}

}  // namespace
}  // namespace wxp::program
