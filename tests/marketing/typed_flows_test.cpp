/*
 * Checks the conversion between stored flow rows (four text fields: received kind, message
 * content, action kind, action content) and typed Flow values, in both directions. Small builders
 * make the expected Flows, and table-driven cases run each row through FlowOf, RecordOf and
 * ParseFlow. ParseFlow refuses rows kept only as unknown, and ParseFlows leaves those rows out
 * while FlowsOf keeps them. Content rows are checked the same way, reading as texts or pictures
 * and writing back.
 */
#include "marketing/typed_flows.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace wxp::marketing {
namespace {

using domain::Content;
using domain::Flow;
using domain::FlowAction;
using domain::FlowTrigger;
using Names = std::vector<std::string>;

constexpr auto kMessage = FlowTrigger::Message;
constexpr auto kRedPacket = FlowTrigger::RedPacket;

// The `list` flag tells a keyword list from a single keyword: row "a|" and row "a" both read to
// keywords {"a"}, and only this flag lets RecordOf write each back as it was.
Flow Text(FlowTrigger trigger, Names keywords, bool list, std::string reply) {
    return Flow{.trigger = trigger,
                .keywords = std::move(keywords),
                .keywordList = list,
                .action = FlowAction::SendText,
                .replyText = std::move(reply)};
}

// Trigger is left at Flow's default, so the picture case, whose row carries the same received kind
// as the kMessage text cases, matches only if that default is the message trigger.
Flow Picture(Names keywords, std::string path) {
    return Flow{.keywords = std::move(keywords),
                .action = FlowAction::SendPicture,
                .picturePath = std::move(path)};
}

// `groupList` plays the part of `keywordList` for the comma-separated group names: "群一" and "群一,"
// give the same groups and differ only in this flag.
Flow Invite(FlowTrigger trigger, Names keywords, Names groups, bool groupList) {
    return Flow{.trigger = trigger,
                .keywords = std::move(keywords),
                .action = FlowAction::Invite,
                .groups = std::move(groups),
                .groupList = groupList};
}

// An empty keyword field reads as no keywords with `catchAll` set, not as one empty keyword; that
// is how the catch-all case is told apart from the list cases that hold empty keywords.
Flow CatchAll(std::string reply) {
    Flow flow = Text(kMessage, {}, false, std::move(reply));
    flow.catchAll = true;
    return flow;
}

// Unknown keeps the four raw fields word for word, so RecordOf can write an unparsed row back
// unchanged.
Flow Unknown(FlowRecord row) {
    return Flow{.unknown = domain::UnknownFlow{row.receivedKind, row.messageContent, row.actionKind,
                                               row.actionContent}};
}

// Every stored row reads as one typed flow, and that flow is stored as the same row again:
// the file other versions read keeps its words.
TEST(TypedFlowsTest, StoredRowsReadAsTypedFlowsAndAreWrittenBackAsTheyWere) {
    struct Case {
        const char* label;
        FlowRecord row;
        Flow flow;
    };
    const std::vector<Case> cases = {
        {"keyword list and a text reply",
         {"消息类型", "价格|多少钱", "发送消息", "十元{昵称}"},
         Text(kMessage, {"价格", "多少钱"}, true, "十元{昵称}")},
        {"single keyword",
         {"消息类型", "价格", "发送消息", "十元"},
         Text(kMessage, {"价格"}, false, "十元")},
        {"an empty keyword is the catch-all",
         {"消息类型", "", "发送消息", "都回"},
         CatchAll("都回")},
        {"empty middle and leading parts are read as written",
         {"消息类型", "|a||b", "发送消息", "r"},
         Text(kMessage, {"", "a", "", "b"}, true, "r")},
        {"a list of one stays a list",
         {"消息类型", "a|", "发送消息", "r"},
         Text(kMessage, {"a"}, true, "r")},
        {"a list ending in an empty keyword",
         {"消息类型", "a||", "发送消息", "r"},
         Text(kMessage, {"a", ""}, true, "r")},
        {"picture reply",
         {"消息类型", "图", "发送消息", "[图片]/tmp/a b.png"},
         Picture({"图"}, "/tmp/a b.png")},
        {"red packet with a reply",
         {"红包类型", "收到红包", "发送消息", "谢谢"},
         Text(kRedPacket, {"收到红包"}, false, "谢谢")},
        {"invitation into one group costs no pause",
         {"消息类型", "进群", "拉他进群", "群一"},
         Invite(kMessage, {"进群"}, {"群一"}, false)},
        {"invitation into a list of one still pauses",
         {"红包类型", "收到红包", "拉他进群", "群一,"},
         Invite(kRedPacket, {"收到红包"}, {"群一"}, true)},
        {"invitation with an empty middle name",
         {"消息类型", "进群", "拉他进群", "群一,,群二"},
         Invite(kMessage, {"进群"}, {"群一", "", "群二"}, true)},
        {"invitation naming no group",
         {"消息类型", "进群", "拉他进群", ""},
         Invite(kMessage, {"进群"}, {}, false)},
        {"unknown trigger is kept word for word",
         {"文件类型", "a", "发送消息", "r"},
         Unknown({"文件类型", "a", "发送消息", "r"})},
        {"unknown action", {"消息类型", "a", "别的", "r"}, Unknown({"消息类型", "a", "别的", "r"})},
        {"near miss of a known word",
         {"消息类型", "a", "发送消息 ", "r"},
         Unknown({"消息类型", "a", "发送消息 ", "r"})},
        {"empty row", {}, Unknown({})},
    };
    // Each case is checked three ways: reading gives the flow, writing gives back the identical
    // row, and ParseFlow returns the same flow, or nullopt when the row was only kept as unknown.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(FlowOf(c.row), c.flow);
        EXPECT_EQ(RecordOf(c.flow), c.row);
        EXPECT_EQ(ParseFlow(c.row), c.flow.unknown ? std::nullopt : std::optional<Flow>(c.flow));
    }
}

// Rows older versions wrote in other spellings read as the same flow, stored in its one
// spelling, which reads back the same.
TEST(TypedFlowsTest, LegacySpellingsReadTheSameAndRoundTrip) {
    struct Case {
        const char* label;
        FlowRecord row;
        Flow flow;
        // This is compared instead of the input row because here writing back is allowed to change
        // the spelling; e.g. "/tmp/[图片]x.png" reads as path "/tmp/x.png" and is stored with the
        // marker in front.
        std::string storedValue;  // the action content written back
    };
    const std::vector<Case> cases = {
        {"picture marker anywhere in the reply",
         {"消息类型", "图", "发送消息", "/tmp/[图片]x.png"},
         Picture({"图"}, "/tmp/x.png"),
         "[图片]/tmp/x.png"},
        {"a trailing separator after several groups adds no group",
         {"消息类型", "进群", "拉他进群", "群一,群二,"},
         Invite(kMessage, {"进群"}, {"群一", "群二"}, true),
         "群一,群二"},
    };
    // After the row is rewritten, reading it again must give the same flow, and the same
    // group-name text, so a second load changes nothing more.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(FlowOf(c.row), c.flow);
        const FlowRecord stored = RecordOf(c.flow);
        EXPECT_EQ(stored.actionContent, c.storedValue);
        EXPECT_EQ(FlowOf(stored), c.flow);
        EXPECT_EQ(GroupNamesText(FlowOf(stored)), GroupNamesText(c.flow));
    }
}

// Flows made by the commands (not read from a file) are stored so that they read back equal.
TEST(TypedFlowsTest, TypedFlowsSurviveTheStore) {
    // Built directly rather than read: lists with empty entries at their start or end, and
    // catch-alls on both triggers; each must come back equal after RecordOf then FlowOf, singly
    // and as a whole list.
    const std::vector<Flow> flows = {
        Text(kMessage, {"", ""}, true, "r"),
        Text(kMessage, {"a", "b", ""}, true, "r"),
        Invite(kMessage, {"x"}, {"", "群"}, true),
        Invite(kMessage, {"x"}, {"群", ""}, true),
        CatchAll("任何"),
        [] {
            Flow redPacketCatchAll = CatchAll("谢");
            redPacketCatchAll.trigger = kRedPacket;
            return redPacketCatchAll;
        }(),
    };
    for (const Flow& flow : flows) EXPECT_EQ(FlowOf(RecordOf(flow)), flow);
    EXPECT_EQ(FlowsOf(RecordsOf(flows)), flows);
}

TEST(TypedFlowsTest, RowsThatDoNotParseAreLeftOutOfTheEngineInOrder) {
    const std::vector<FlowRecord> rows = {
        {"消息类型", "a", "发送消息", "A"},           {"消息类型", "b", "别的", "B"},
        {"红包类型", "收到红包", "拉他进群", "群"},   {"", "", "", ""},
        {"消息类型", "c", "发送消息", "[图片]c.png"},
    };
    // Rows 1 and 3 (an unknown action and an all-empty row) are dropped, so the three flows are
    // rows 0, 2 and 4 in their order.
    const std::vector<Flow> flows = ParseFlows(rows);
    ASSERT_EQ(flows.size(), 3u);
    EXPECT_EQ(flows[0].replyText, "A");
    EXPECT_EQ(flows[1].action, FlowAction::Invite);
    EXPECT_EQ(flows[2].picturePath, "c.png");
    EXPECT_EQ(FlowsOf(rows).size(), rows.size()) << "the model keeps every row";
}

// A stored content holding the marker anywhere reads as a picture whose path is the text with the
// marker taken out; it is written back with the marker in front, and that reads as the same
// picture.
TEST(TypedFlowsTest, ContentsAreTextsOrPicturesBothWays) {
    struct Case {
        std::string stored;
        Content content;
        std::string writtenBack;
    };
    const std::vector<Case> cases = {
        {"周末见", Content::Text("周末见"), "周末见"},
        {"", Content::Text(""), ""},
        {"[图片]/tmp/a.jpg", Content::Picture("/tmp/a.jpg"), "[图片]/tmp/a.jpg"},
        {"[图片]", Content::Picture(""), "[图片]"},
        // Older versions took the marker anywhere as a picture; so do we.
        {"看[图片]/tmp/b.png", Content::Picture("看/tmp/b.png"), "[图片]看/tmp/b.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(ContentOf({c.stored}), c.content);
        EXPECT_EQ(RecordOf(c.content).content, c.writtenBack);
        EXPECT_EQ(ContentOf(RecordOf(c.content)), c.content);
    }
    const std::vector<ContentRecord> rows = {{"a"}, {"[图片]p.png"}};
    EXPECT_EQ(RecordsOf(ContentsOf(rows)), rows);
}

}  // namespace
}  // namespace wxp::marketing
