#include "views/history_csv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace wxp::views {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kStartMs = 1'704'067'200'000;  // 2024-01-01 00:00:00 UTC

// Local time is UTC here, so the expected time texts do not depend on the machine.
class HistoryCsvTest : public ::testing::Test {
  protected:
    HistoryCsvTest() {
        setenv("TZ", "UTC0", 1);
        tzset();
    }
};

// What a spreadsheet needs: the byte-order mark, every field quoted with its quotes doubled,
// commas and line breaks inside the quotes, one CRLF-ended line per record, and no customer
// text that it would run as a formula.
TEST_F(HistoryCsvTest, CsvOpensInASpreadsheet) {
    const std::vector<HistoryLine> records = {
        {kStartMs, "收到消息", "阿杰, \"老板\"", "第一行\r\n第二行", "发送消息", "=1+1", "已处理"},
        {kStartMs + 61'000, "群发群", "周末爬山群", "@all -5元", "", "", "成功"},
    };
    EXPECT_EQ(
        HistoryCsv(records),
        "\xEF\xBB\xBF"
        "\"时间\",\"类别\",\"名称\",\"内容\",\"回复操作类型\",\"操作内容\",\"状态\"\r\n"
        "\"2024-01-01 00:00:00\",\"收到消息\",\"阿杰, \"\"老板\"\"\",\"第一行\r\n第二行\","
        "\"发送消息\",\"'=1+1\",\"已处理\"\r\n"
        "\"2024-01-01 00:01:01\",\"群发群\",\"周末爬山群\",\"'@all -5元\",\"\",\"\",\"成功\"\r\n");

    test::TempDir temp;
    const fs::path csv = temp.Path() / "history.csv";
    ASSERT_TRUE(WriteHistoryCsv(csv, records));
    std::ifstream in(csv, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), HistoryCsv(records));
    EXPECT_FALSE(WriteHistoryCsv(temp.Path() / "no-dir" / "h.csv", records));
}

// Every way a spreadsheet would start a formula is led by an apostrophe; the same signs later
// in a field, or other leading characters, are left alone.
TEST_F(HistoryCsvTest, CsvFieldsThatAFormulaCouldStartAreLedByAnApostrophe) {
    const struct {
        const char* content;
        const char* field;
    } cases[] = {
        {"=HYPERLINK(\"x\")", "'=HYPERLINK(\"\"x\"\")"},
        {"+1", "'+1"},
        {"-1", "'-1"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\t=1+1", "'\t=1+1"},
        {"\r=1+1", "'\r=1+1"},
        {"＝1+1", "'＝1+1"},
        {"＋1", "'＋1"},
        {"－1", "'－1"},
        {"＠SUM(A1)", "'＠SUM(A1)"},
        {"价格=1", "价格=1"},
        {" =1", " =1"},
        {"\n=1", "\n=1"},
        {"", ""},
    };
    for (const auto& c : cases) {
        const std::string csv =
            HistoryCsv({{kStartMs, "收到消息", c.content, c.content, "", "", ""}});
        const std::string field = std::string("\"") + c.field + "\"";
        EXPECT_NE(csv.find("\"收到消息\"," + field + "," + field + ","), std::string::npos)
            << c.content << "\n"
            << csv;
    }
}

TEST_F(HistoryCsvTest, DatesForTheSinceFilter) {
    EXPECT_EQ(ParseHistoryDate("2024-01-01"), kStartMs);
    EXPECT_EQ(ParseHistoryDate("2024-02-29"), kStartMs + 59 * 86'400'000LL);
    for (const char* bad :
         {"2023-02-29", "2024-13-01", "2024-1-01", "2024/01/01", "20240101", "", "2024-01-01x"})
        EXPECT_FALSE(ParseHistoryDate(bad).has_value()) << bad;
}

// Kept values in the log's words: a send's list and outcome, an event's kind, content, action,
// detail and status; a word an earlier version kept in place of a value is shown as it was.
TEST_F(HistoryCsvTest, KeptRecordsAreWordedAsTheLogWordsThem) {
    using domain::AnswerAction;
    using domain::AnswerDetail;
    using domain::EventKind;
    using domain::EventStatus;
    const std::vector<domain::KeptRecord> records = {
        domain::KeptSend{kStartMs, domain::BroadcastList::Friend, "Tom", "周末见", "rate_limited"},
        domain::KeptSend{kStartMs, domain::BroadcastList::Group, "群", "好", "made_up"},
        domain::KeptEvent{.timeMs = kStartMs,
                          .name = "赵",
                          .kind = EventKind::FriendRequest,
                          .action = AnswerAction::FriendAccepted,
                          .status = EventStatus::Handled},
        domain::KeptEvent{.timeMs = kStartMs,
                          .kind = EventKind::Picture,
                          .action = AnswerAction::Reply,
                          .detail = AnswerDetail::Refused,
                          .status = EventStatus::Pending},
        domain::KeptEvent{.timeMs = kStartMs,
                          .name = "王",
                          .kind = EventKind::RedPacket,
                          .action = AnswerAction::Invite,
                          .detail = AnswerDetail::Sent,
                          .detailValue = "老客户群",
                          .status = EventStatus::Handled},
        domain::KeptEvent{.timeMs = kStartMs,
                          .name = "李",
                          .kindWord = "收到名片",
                          .content = "名片：小王",
                          .actionWord = "转发",
                          .detail = AnswerDetail::Sent,
                          .detailValue = "x",
                          .statusWord = "处理中"},
    };
    EXPECT_EQ(LinesOf(records),
              (std::vector<HistoryLine>{
                  {kStartMs, "群发好友", "Tom", "周末见", "", "", "发送过于频繁"},
                  {kStartMs, "群发群", "群", "好", "", "", "made_up"},
                  {kStartMs, "申请加好友", "赵", "赵申请加好友", "添加好友/成功", "", "已处理"},
                  {kStartMs, "收到消息", "未知", "[图片]", "发送消息",
                   "发送失败，可能内容有违规字符", "未处理"},
                  {kStartMs, "收到红包", "王", "收到红包", "拉他进群", "老客户群", "已处理"},
                  {kStartMs, "收到名片", "李", "名片：小王", "转发", "x", "处理中"},
              }));
}

}  // namespace
}  // namespace wxp::views
