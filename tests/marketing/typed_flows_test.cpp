#include "marketing/typed_flows.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace wxp::marketing {
namespace {

using domain::Flow;
using domain::FlowAction;
using domain::FlowTrigger;
using Keywords = std::vector<std::string>;

Flow Expected(FlowTrigger trigger, Keywords keywords, bool list, FlowAction action,
              std::string value) {
    Flow flow{
        .trigger = trigger, .keywords = std::move(keywords), .keywordList = list, .action = action};
    switch (action) {
        case FlowAction::SendText:
            flow.replyText = std::move(value);
            break;
        case FlowAction::SendPicture:
            flow.picturePath = std::move(value);
            break;
        case FlowAction::Invite:
            flow.groupNames = std::move(value);
            break;
    }
    return flow;
}

TEST(TypedFlowsTest, StoredRowsReadAsTypedFlows) {
    constexpr auto kMessage = FlowTrigger::Message;
    constexpr auto kRedPacket = FlowTrigger::RedPacket;
    constexpr auto kText = FlowAction::SendText;
    constexpr auto kPicture = FlowAction::SendPicture;
    constexpr auto kInvite = FlowAction::Invite;
    struct Case {
        const char* label;
        FlowRecord row;
        std::optional<Flow> flow;
    };
    const std::vector<Case> cases = {
        {"keyword list and a text reply",
         {"消息类型", "价格|多少钱", "发送消息", "十元{昵称}"},
         Expected(kMessage, {"价格", "多少钱"}, true, kText, "十元{昵称}")},
        {"single keyword",
         {"消息类型", "价格", "发送消息", "十元"},
         Expected(kMessage, {"价格"}, false, kText, "十元")},
        {"empty keyword text is one empty keyword",
         {"消息类型", "", "发送消息", "都回"},
         Expected(kMessage, {""}, false, kText, "都回")},
        {"empty middle and leading parts are keywords",
         {"消息类型", "|a||b", "发送消息", "r"},
         Expected(kMessage, {"", "a", "", "b"}, true, kText, "r")},
        {"trailing separator adds none but still makes a list",
         {"消息类型", "a|", "发送消息", "r"},
         Expected(kMessage, {"a"}, true, kText, "r")},
        {"picture reply",
         {"消息类型", "图", "发送消息", "[图片]/tmp/a b.png"},
         Expected(kMessage, {"图"}, false, kPicture, "/tmp/a b.png")},
        {"picture marker anywhere in the reply",
         {"消息类型", "图", "发送消息", "/tmp/[图片]x.png"},
         Expected(kMessage, {"图"}, false, kPicture, "/tmp/x.png")},
        {"red packet with a reply",
         {"红包类型", "收到红包", "发送消息", "谢谢"},
         Expected(kRedPacket, {"收到红包"}, false, kText, "谢谢")},
        {"invitation keeps the names as written",
         {"红包类型", "收到红包", "拉他进群", "群一,群二,"},
         Expected(kRedPacket, {"收到红包"}, false, kInvite, "群一,群二,")},
        {"invitation on a keyword",
         {"消息类型", "进群", "拉他进群", "群一"},
         Expected(kMessage, {"进群"}, false, kInvite, "群一")},
        {"unknown trigger", {"文件类型", "a", "发送消息", "r"}, std::nullopt},
        {"unknown action", {"消息类型", "a", "别的", "r"}, std::nullopt},
        {"near miss of a known word", {"消息类型", "a", "发送消息 ", "r"}, std::nullopt},
        {"empty row", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ParseFlow(c.row), c.flow);
    }
}

TEST(TypedFlowsTest, RowsThatDoNotParseAreLeftOutInOrder) {
    const std::vector<FlowRecord> rows = {
        {"消息类型", "a", "发送消息", "A"},           {"消息类型", "b", "别的", "B"},
        {"红包类型", "收到红包", "拉他进群", "群"},   {"", "", "", ""},
        {"消息类型", "c", "发送消息", "[图片]c.png"},
    };
    const std::vector<Flow> flows = ParseFlows(rows);
    ASSERT_EQ(flows.size(), 3u);
    EXPECT_EQ(flows[0].replyText, "A");
    EXPECT_EQ(flows[1].action, FlowAction::Invite);
    EXPECT_EQ(flows[2].picturePath, "c.png");
}

}  // namespace
}  // namespace wxp::marketing
