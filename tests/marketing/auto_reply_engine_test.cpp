#include "marketing/auto_reply_engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "domain/contacts.h"
#include "domain/inbox.h"
#include "marketing/answer_setup.h"
#include "marketing/auto_reply_control.h"
#include "marketing/typed_flows.h"
#include "marketing_world.h"
#include "support/temp_dir.h"
#include "views/event_log_row.h"

namespace wxp::marketing {
namespace {

using namespace std::chrono_literals;
using testing::Eventually;
using testing::MarketingWorld;
using views::EventLogRow;
using Waits = std::vector<std::chrono::milliseconds>;

const std::string kLin(sim::sample::kFriendLin);

FlowRecord Flow(std::string kind, std::string keywords, std::string action, std::string reply) {
    return FlowRecord{std::move(kind), std::move(keywords), std::move(action), std::move(reply)};
}
FlowRecord SendFlow(std::string keywords, std::string reply) {
    return Flow("消息类型", std::move(keywords), "发送消息", std::move(reply));
}

TEST(MatchMessageTest, KeywordRules) {
    struct Case {
        const char* label;
        std::vector<FlowRecord> flows;
        std::string message;
        std::optional<std::size_t> flow;
        bool wholeText = false;
    };
    const std::vector<Case> cases = {
        {"second keyword of a list", {SendFlow("价格|多少钱", "r")}, "多少钱一个", 0, false},
        {"case-sensitive", {SendFlow("Hi", "r")}, "hi", std::nullopt},
        {"first matching flow only", {SendFlow("价", "a"), SendFlow("价格", "b")}, "价格", 0, true},
        {"empty keyword answers a picture", {SendFlow("", "r")}, "[图片]", 0, true},
        {"empty keyword never answers empty text", {SendFlow("", "r")}, "", std::nullopt},
        {"picture keyword inside a text", {SendFlow("[图片]", "r")}, "看[图片]", 0, true},
        {"empty middle keyword", {SendFlow("a||b", "r")}, "zzz", 0, false},
        {"trailing separator adds no keyword", {SendFlow("a|b|", "r")}, "zzz", std::nullopt},
        {"leading separator is an empty keyword", {SendFlow("|a", "r")}, "zzz", 0, false},
        {"red-packet flows take part",
         {Flow("红包类型", "收到红包", "发送消息", "r")},
         "收到红包了",
         0,
         true},
        {"a row of an unknown action is left out",
         {Flow("消息类型", "a|b", "别的", "r"), SendFlow("b", "r")},
         "b",
         0,
         true},
        {"an unknown action answers nothing, not even its whole text",
         {Flow("消息类型", "a|b", "别的", "r")},
         "xa|by",
         std::nullopt},
        {"later flow when the first misses",
         {SendFlow("x|y", "a"), SendFlow("z", "b")},
         "z",
         1,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto match = MatchMessage(c.message, ParseFlows(c.flows));
        ASSERT_EQ(match.has_value(), c.flow.has_value());
        if (!match) continue;
        EXPECT_EQ(match->flow, *c.flow);
        EXPECT_EQ(match->wholeText, c.wholeText);
    }
}

// A signed-in session with the engine started and idle on the inbox; the clock is gated, so
// the test runs the engine one wait at a time.
class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(w.SignIn());
        base_ = w.window.eventLog.RowCount();
        ASSERT_EQ(Inbox().UnfinishedCount(), 0u) << "nothing from the sign-in to answer";
        w.clock.SetOpen(false);
    }

    domain::Inbox& Inbox() { return w.runtime.Inbox(); }

    // Starts the engine and lets it settle: idle on the inbox, or in its first pause.
    void Start() {
        StartAutoReply(w.ctx, ModelAnswerSetup(w.model));
        ASSERT_TRUE(Eventually([&] { return Paused() || Idle(); }));
    }

    // The flows as the store keeps them, loaded into the model the engine reads.
    void SetFlows(const std::vector<FlowRecord>& flows) { w.model.flows.Load(FlowsOf(flows)); }

    // The engine waits on the inbox with nothing left to take or finish: a waiting taker alone
    // could be one that has not yet heard of the entry just delivered.
    bool Idle() { return Inbox().TakerWaiting() && Inbox().UnfinishedCount() == 0; }
    // The engine is held in a wait of the gated clock.
    bool Paused() const { return w.clock.Gated() > released_; }
    bool AwaitPause() {
        return Eventually([&] { return Paused(); });
    }
    void Release() {
        ++released_;
        w.clock.Release();
    }

    // Lets the engine go on until it is idle on the inbox again; the waits it began on the
    // way, in order.
    Waits RunToIdle() {
        Waits waits;
        for (int i = 0; i < 20; ++i) {
            if (!Eventually([&] { return Paused() || Idle(); })) break;
            if (!Paused()) break;
            waits.push_back(w.clock.LastWait());
            Release();
        }
        return waits;
    }

    std::size_t Rows() const { return w.window.eventLog.RowCount() - base_; }
    EventLogRow Row(std::size_t i) const {
        return EventLogRow::FromCells(w.window.eventLog.Row(base_ + i));
    }
    std::string GroupName(std::string_view userName) const {
        const auto row = w.window.model.groups.IndexOf(userName);
        return row ? w.window.model.groups.At(*row)->name : "";
    }
    // The prompt text appended since `mark` (a length of the prompt taken earlier).
    std::string PromptSince(std::size_t mark) const { return w.Prompt().substr(mark); }

    MarketingWorld w;
    std::size_t base_ = 0;
    std::uint64_t released_ = 0;
};

TEST_F(EngineTest, FriendRequestsAcceptedGreetedAndRecorded) {
    struct Case {
        const char* label;
        bool autoAccept;
        std::string greeting;
        bool acceptFails;
        std::string action;
        std::string detail;
        bool friendAdded;
        std::string prompt;
        Waits waits;
    };
    const std::vector<Case> cases = {
        {"accepted and greeted",
         true,
         "你好！\r\n欢迎",
         false,
         "添加好友/成功",
         "你好！\r\n欢迎",
         true,
         "自动添加好友！\r\n发送消息！\r\n",
         {1000ms, 2000ms}},
        {"accepted, empty greeting",
         true,
         "",
         false,
         "添加好友/成功",
         "",
         true,
         "自动添加好友！\r\n",
         {1000ms, 2000ms}},
        {"acceptance refused", true, "你好！", true, "添加好友/失败", "", false, "", {2000ms}},
        // Only marked: no pause follows, and an idle engine does not wait on the clock.
        {"auto-accept off", false, "你好！", false, "", "", false, "", {}},
    };
    Start();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.label);
        w.window.autoAcceptFriends.Set(c.autoAccept);
        w.window.greeting.Set(c.greeting);
        if (c.acceptFails)
            w.service->InjectFault(sim::Endpoint::VerifyUser,
                                   {.kind = sim::FaultKind::Ret, .ret = 1, .times = 1});
        // Counted before the delivery: the engine hears of the request at once.
        const std::size_t verifies = w.service->RequestsTo("webwxverifyuser").size();
        const std::size_t texts = w.service->SentTexts().size();
        const std::size_t friends = w.window.model.friends.Count();
        const std::size_t mark = w.Prompt().size();
        const std::string nick = "新朋友" + std::to_string(i);
        const std::string asker = w.service->QueueFriendRequest({.nickName = nick});
        ASSERT_TRUE(w.Deliver());
        ASSERT_EQ(Rows(), i + 1);

        EXPECT_EQ(RunToIdle(), c.waits);

        const EventLogRow row = Row(i);
        EXPECT_EQ(row.action, c.action);
        EXPECT_EQ(row.detail, c.detail);
        EXPECT_EQ(row.status, "已处理");
        // The greeting's line names the new friend.
        std::string prompt = c.prompt;
        if (const auto at = prompt.find("发送消息！"); at != std::string::npos)
            prompt.insert(at, "已给" + nick);
        EXPECT_EQ(PromptSince(mark), prompt);
        EXPECT_EQ(w.service->RequestsTo("webwxverifyuser").size(),
                  verifies + (c.autoAccept ? 1 : 0));

        const auto friendRow = w.window.model.friends.IndexOf(asker);
        EXPECT_EQ(friendRow.has_value(), c.friendAdded);
        if (friendRow) {
            EXPECT_EQ(w.window.model.friends.At(*friendRow),
                      (domain::Contact{.userName = asker,
                                       .name = nick,
                                       .ordinal = static_cast<std::int64_t>(friends) + 1}));
        }
        const auto sent = w.service->SentTexts();
        const bool greeted = c.friendAdded && !c.greeting.empty();
        ASSERT_EQ(sent.size(), texts + (greeted ? 1 : 0));
        if (greeted) {
            EXPECT_EQ(sent.back().to, asker);
            EXPECT_EQ(sent.back().from, w.session.OwnUserName());
            EXPECT_EQ(sent.back().content, c.greeting);
        }
    }
}

// The friend types an emoji, the service sends its markup; a flow keyed by that emoji answers.
TEST_F(EngineTest, EmojiKeywordAnswersTheEmojiAFriendTyped) {
    SetFlows({SendFlow("🌼|🇨🇳", "花已收到")});
    Start();
    w.service->QueueFriendText(kLin, "送你<span class=\"emoji emoji1f1e81f1f3\"></span>");
    ASSERT_TRUE(w.Deliver());
    RunToIdle();
    EXPECT_EQ(Row(0), (EventLogRow{"林小雨🌼", "收到消息", "送你🇨🇳", "发送消息", "花已收到",
                                   "已处理", "", ""}));
    const auto sent = w.service->SentTexts();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().to, kLin);
    EXPECT_EQ(sent.back().content, "花已收到");
}

TEST_F(EngineTest, FlowsAnswerMessagesAndPictures) {
    SetFlows({
        SendFlow("价格|多少钱", "十元一个"),
        SendFlow("价格", "不该发出"),
        SendFlow("Hi", "你好\r\n欢迎\\光临"),
        SendFlow("[图片]", "图已收到"),
        Flow("红包类型", "收到红包", "发送消息", "谢谢老板"),
    });
    struct Case {
        const char* label;
        std::string text;   // empty: a picture
        std::string reply;  // empty: none
        std::string detail;
    };
    const std::vector<Case> cases = {
        {"second keyword of a list", "多少钱一个", "十元一个", "十元一个"},
        {"first matching flow only", "价格呢", "十元一个", "十元一个"},
        {"case-sensitive", "hi", "", ""},
        {"line breaks sent, shown as backslash sequences", "Hi!", "你好\r\n欢迎\\光临",
         "你好\\r\\n欢迎\\光临"},
        {"picture keyword", "", "图已收到", "图已收到"},
        {"red-packet flow answers its keyword text", "收到红包了", "谢谢老板", "谢谢老板"},
    };
    Start();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.label);
        const std::size_t texts = w.service->SentTexts().size();
        const std::size_t mark = w.Prompt().size();
        if (c.text.empty()) {
            w.service->QueueFriendImage(kLin);
        } else {
            w.service->QueueFriendText(kLin, c.text);
        }
        ASSERT_TRUE(w.Deliver());
        RunToIdle();
        const auto sent = w.service->SentTexts();
        const EventLogRow row = Row(i);
        EXPECT_EQ(row.status, "已处理");
        EXPECT_EQ(row.detail, c.detail);
        if (c.reply.empty()) {
            EXPECT_EQ(sent.size(), texts);
            EXPECT_EQ(row.action, "");
            EXPECT_EQ(PromptSince(mark), "");
            continue;
        }
        ASSERT_EQ(sent.size(), texts + 1);
        EXPECT_EQ(sent.back().content, c.reply);
        EXPECT_EQ(sent.back().to, kLin);
        EXPECT_EQ(row.action, "发送消息");
        EXPECT_EQ(PromptSince(mark), "已给林小雨🌼发送消息！\r\n") << "what, and to whom";
    }

    // An empty keyword text answers every message, pictures included.
    SetFlows({SendFlow("", "都回")});
    w.service->QueueFriendImage(kLin);
    w.service->QueueFriendText(kLin, "随便");
    ASSERT_TRUE(w.Deliver());
    const std::size_t texts = w.service->SentTexts().size();
    RunToIdle();
    const auto sent = w.service->SentTexts();
    ASSERT_EQ(sent.size(), texts + 2);
    EXPECT_EQ(sent[texts].content, "都回");
    EXPECT_EQ(sent[texts + 1].content, "都回");
}

TEST_F(EngineTest, OnlyRowsThatSendEndWithThePause) {
    SetFlows({SendFlow("价格", "十元")});
    Start();
    // A long run of rows that only get marked must not hold back the answer behind them.
    for (int i = 0; i < 150; ++i) w.service->QueueFriendText(kLin, "你好" + std::to_string(i));
    w.service->QueueFriendText(kLin, "价格");
    w.service->QueueFriendText(kLin, "价格");
    w.service->QueueFriendText(kLin, "再见");
    ASSERT_TRUE(w.Deliver());

    ASSERT_TRUE(AwaitPause());
    EXPECT_EQ(w.clock.LastWait(), 2000ms);
    EXPECT_EQ(w.clock.Gated(), 1u) << "the 150 marked rows cost no wait";
    EXPECT_EQ(w.service->SentTexts().size(), 1u);
    EXPECT_EQ(Row(149).status, "已处理");
    EXPECT_EQ(Row(150).status, "已处理");
    EXPECT_EQ(Row(151).status, "未处理");

    // Each answered row is followed by the pause, so answers never go out back to back.
    Release();
    ASSERT_TRUE(AwaitPause());
    EXPECT_EQ(w.clock.LastWait(), 2000ms);
    EXPECT_EQ(w.service->SentTexts().size(), 2u);
    // The last row costs nothing, and the engine then waits on the inbox, not on the clock.
    Release();
    ASSERT_TRUE(Eventually([&] { return Idle(); }));
    EXPECT_EQ(Row(152).status, "已处理");
    EXPECT_EQ(w.clock.Gated(), 2u);
}

TEST_F(EngineTest, ReplyRefusedForFrequencyIsTriedThreeTimes) {
    struct Case {
        const char* label;
        int refusals;  // answered 1205 before the service lets a send through
        std::string detail;
    };
    const std::vector<Case> cases = {
        {"through on the third try", 2, "十元"},
        // The service's own reason, never a fault of the content.
        {"refused every time", -1, "发送失败：微信提示操作太频繁"},
    };
    SetFlows({SendFlow("价格", "十元")});
    Start();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.label);
        w.service->InjectFault(sim::Endpoint::SendMsg,
                               {.kind = sim::FaultKind::FrequencyLimit, .times = c.refusals});
        // Counted before the delivery: the engine hears the message at once and may have sent
        // its first try before Deliver returns.
        const std::size_t requests = w.service->RequestsTo("webwxsendmsg").size();
        const std::size_t mark = w.Prompt().size();
        w.service->QueueFriendText(kLin, "价格");
        ASSERT_TRUE(w.Deliver());

        EXPECT_EQ(RunToIdle(), (Waits{60s, 120s, 2000ms}));
        EXPECT_EQ(w.service->RequestsTo("webwxsendmsg").size(), requests + 3);
        EXPECT_EQ(Row(i).detail, c.detail);
        EXPECT_EQ(Row(i).status, "已处理");
        EXPECT_EQ(PromptSince(mark),
                  "发送过于频繁，60秒后重试\r\n发送过于频繁，120秒后重试\r\n"
                  "已给林小雨🌼发送消息！\r\n");
        w.service->ClearFaults();
    }
}

// The service cannot be reached: the answer is tried again after the back-off pauses, and when
// it still cannot go out the row says so in its own words, not with the content's.
TEST_F(EngineTest, ReplyThatCannotReachTheServiceIsTriedThreeTimes) {
    struct Case {
        const char* label;
        int failures;  // sends that find no service before one gets through
        std::string detail;
    };
    const std::vector<Case> cases = {
        {"through on the third try", 2, "十元"},
        {"unreachable every time", -1, "发送失败：无法连接微信服务器"},
    };
    SetFlows({SendFlow("价格", "十元")});
    Start();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.label);
        w.service->InjectFault(sim::Endpoint::SendMsg,
                               {.kind = sim::FaultKind::Http500, .times = c.failures});
        const std::size_t requests = w.service->RequestsTo("webwxsendmsg").size();
        const std::size_t mark = w.Prompt().size();
        w.service->QueueFriendText(kLin, "价格");
        ASSERT_TRUE(w.Deliver());

        EXPECT_EQ(RunToIdle(), (Waits{60s, 120s, 2000ms}));
        EXPECT_EQ(w.service->RequestsTo("webwxsendmsg").size(), requests + 3);
        EXPECT_EQ(Row(i).detail, c.detail);
        EXPECT_EQ(Row(i).status, "已处理");
        const std::string said = PromptSince(mark);
        EXPECT_NE(said.find("无法连接微信服务器，60秒后重试\r\n"), std::string::npos) << said;
        EXPECT_NE(said.find("无法连接微信服务器，120秒后重试\r\n"), std::string::npos) << said;
        EXPECT_EQ(said.find("违规"), std::string::npos) << said;
        w.service->ClearFaults();
    }
}

// The service took the answer but the connection was cut before its reply: the engine cannot
// know, and a customer must not be left unanswered. It sends again with the same ClientMsgId
// (a service that knows the id may drop the copy; this one delivers both) and the row says the
// answer may have gone out twice, never that it failed.
TEST_F(EngineTest, AnswerWithoutAReplyGoesAgainWithItsId) {
    SetFlows({SendFlow("价格", "十元")});
    Start();
    w.service->InjectFault(sim::Endpoint::SendMsg,
                           {.kind = sim::FaultKind::CutAfterEffect, .times = 1});
    const std::size_t requests = w.service->RequestsTo("webwxsendmsg").size();
    const std::size_t texts = w.service->SentTexts().size();
    w.service->QueueFriendText(kLin, "价格");
    ASSERT_TRUE(w.Deliver());
    RunToIdle();

    const auto posts = w.service->RequestsTo("webwxsendmsg");
    ASSERT_EQ(posts.size(), requests + 2);
    const auto idOf = [](const std::string& body) {
        const std::string key = "\"ClientMsgId\":\"";
        const std::size_t from = body.find(key) + key.size();
        return body.substr(from, body.find('"', from) - from);
    };
    EXPECT_EQ(idOf(posts[requests].body), idOf(posts[requests + 1].body));
    EXPECT_EQ(w.service->SentTexts().size(), texts + 2) << "delivered as sent, both";
    EXPECT_EQ(Row(0).detail, "可能已发送：十元");
    EXPECT_EQ(Row(0).status, "已处理");
}

// The engine hears of a message from the inbox itself: it is answered before any wait of the
// clock has passed (the one wait is the pause after the send), and an engine with nothing to do
// is not woken at all.
TEST_F(EngineTest, AppendedMessageIsAnsweredWithoutAPoll) {
    SetFlows({SendFlow("价格", "十元")});
    Start();
    ASSERT_TRUE(Idle());
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(Inbox().IdleWakeups(), 0u);
    w.clock.ClearWaits();

    w.service->QueueFriendText(kLin, "价格");
    ASSERT_TRUE(w.Deliver());
    ASSERT_TRUE(AwaitPause());
    EXPECT_EQ(w.clock.Waits(), Waits{}) << "no wait passed before the answer went out";
    EXPECT_EQ(w.clock.Gated(), 1u);
    EXPECT_EQ(w.clock.LastWait(), 2000ms);
    EXPECT_EQ(w.service->SentTexts().size(), 1u);
    EXPECT_EQ(Row(0).status, "已处理");
    Release();
    ASSERT_TRUE(Eventually([&] { return Idle(); }));
    EXPECT_EQ(Inbox().IdleWakeups(), 0u);
}

// A message the service hands over again (a repeated sync), or one an earlier run answered, is
// logged but not answered a second time.
TEST_F(EngineTest, MessageAnsweredBeforeIsNotAnsweredAgain) {
    SetFlows({SendFlow("价格", "十元")});
    const std::string earlier = w.service->QueueFriendText(kLin, "价格呢");
    ASSERT_TRUE(w.Deliver());
    ASSERT_EQ(Inbox().PendingCount(), 1u);
    StartAutoReply(w.ctx,
                   ModelAnswerSetup(w.model, [&](std::string_view id) { return id == earlier; }));
    ASSERT_TRUE(Eventually([&] { return Idle(); }));
    EXPECT_EQ(Row(0).detail, "此消息已回复过，不再回复");
    EXPECT_EQ(Row(0).status, "已处理");
    EXPECT_TRUE(w.service->SentTexts().empty()) << "answered by an earlier run";

    w.service->QueueFriendText(kLin, "价格");
    ASSERT_TRUE(w.Deliver());
    EXPECT_EQ(RunToIdle(), Waits{2000ms});
    w.service->RepeatLastSync();
    w.service->QueueFriendText(kLin, "价格！");
    ASSERT_TRUE(w.Deliver());
    EXPECT_EQ(RunToIdle(), Waits{2000ms});

    ASSERT_EQ(Rows(), 4u) << "the repeated message is logged";
    EXPECT_EQ(Row(2).content, "价格");
    EXPECT_EQ(Row(2).action, "");
    EXPECT_EQ(Row(2).detail, "此消息已回复过，不再回复");
    EXPECT_EQ(Row(2).status, "已处理");
    EXPECT_EQ(Row(3).detail, "十元");
    const auto sent = w.service->SentTexts();
    EXPECT_EQ(sent.size(), 2u) << "once for 价格, once for 价格！";
}

// The service answers one reply with a sign-out code while the session lives on (the sync
// check says so): that reply failed, and the engine goes on with the next row.
TEST_F(EngineTest, StraySignOutCodeFailsOneReplyAndTheEngineGoesOn) {
    SetFlows({SendFlow("价格", "十元")});
    Start();
    w.service->InjectFault(sim::Endpoint::SendMsg,
                           {.kind = sim::FaultKind::Ret, .ret = 1101, .times = 1});
    w.service->QueueFriendText(kLin, "价格");
    w.service->QueueFriendText(kLin, "价格");
    ASSERT_TRUE(w.Deliver());
    const std::size_t checks = w.service->RequestsTo("synccheck").size();

    RunToIdle();
    EXPECT_FALSE(w.ctx.SessionEnded());
    EXPECT_EQ(w.service->RequestsTo("synccheck").size(), checks + 1) << "asked once";
    EXPECT_EQ(Row(0).detail, "发送失败，可能内容有违规字符");
    EXPECT_EQ(Row(0).status, "已处理");
    EXPECT_EQ(Row(1).detail, "十元");
    EXPECT_EQ(Row(1).status, "已处理");
    EXPECT_EQ(w.service->SentTexts().size(), 1u);
    EXPECT_EQ(w.Prompt().find("退出微信"), std::string::npos) << w.Prompt();
}

TEST_F(EngineTest, RedPacketRunsEveryRedPacketFlow) {
    const std::string hiking = GroupName(sim::sample::kGroupHiking);
    ASSERT_FALSE(hiking.empty());
    SetFlows({
        Flow("红包类型", "收到红包", "拉他进群", hiking),
        SendFlow("收到红包", "不该发出"),
        Flow("红包类型", "收到红包", "发送消息", "谢谢红包"),
    });
    Start();
    w.service->QueueRedPacket(kLin);
    ASSERT_TRUE(w.Deliver());
    const std::size_t mark = w.Prompt().size();
    EXPECT_EQ(RunToIdle(), Waits{2000ms});

    const auto invitations = w.service->Invitations();
    ASSERT_EQ(invitations.size(), 1u);
    EXPECT_EQ(invitations[0].chatRoom, sim::sample::kGroupHiking);
    EXPECT_EQ(invitations[0].invitee, kLin);
    const auto sent = w.service->SentTexts();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].content, "谢谢红包");
    // The row shows the last flow's action.
    const EventLogRow row = Row(0);
    EXPECT_EQ(row.kind, "收到红包");
    EXPECT_EQ(row.action, "发送消息");
    EXPECT_EQ(row.detail, "谢谢红包");
    EXPECT_EQ(row.status, "已处理");
    EXPECT_NE(PromptSince(mark).find("完成邀请入群！\r\n"), std::string::npos);
    EXPECT_TRUE(PromptSince(mark).ends_with("发送消息！\r\n"));
}

TEST_F(EngineTest, InvitationFlowInvitesIntoEachGroupWithPauses) {
    const std::string groups =
        GroupName(sim::sample::kGroupHiking) + "," + GroupName(sim::sample::kGroupBooks);
    SetFlows({Flow("消息类型", "进群", "拉他进群", groups)});
    Start();
    w.service->QueueFriendText(kLin, "我要进群");
    ASSERT_TRUE(w.Deliver());
    const std::size_t mark = w.Prompt().size();
    EXPECT_EQ(RunToIdle(), (Waits{20000ms, 20000ms, 2000ms}));

    const auto invitations = w.service->Invitations();
    ASSERT_EQ(invitations.size(), 2u);
    EXPECT_EQ(invitations[0].chatRoom, sim::sample::kGroupHiking);
    EXPECT_EQ(invitations[1].chatRoom, sim::sample::kGroupBooks);
    EXPECT_EQ(invitations[1].invitee, kLin);
    const EventLogRow row = Row(0);
    EXPECT_EQ(row.action, "拉他进群");
    EXPECT_EQ(row.detail, groups);
    EXPECT_EQ(row.status, "已处理");
    EXPECT_TRUE(PromptSince(mark).ends_with("邀请入群！\r\n"));
    EXPECT_EQ(PromptSince(mark).find("完成邀请入群"), std::string::npos);
}

TEST_F(EngineTest, PictureReplySendsTheFileAndReportsAnUnreadableOne) {
    const test::TempDir temp;
    const auto& dir = temp.Path();
    const std::string path = (dir / "报价.jpg").string();
    const std::string bytes = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(3000, '\x5A');
    std::ofstream(path, std::ios::binary) << bytes;
    const std::string missing = (dir / "没有.jpg").string();

    SetFlows({SendFlow("图片", "[图片]" + path), SendFlow("丢了", "[图片]" + missing)});
    Start();
    w.service->QueueFriendText(kLin, "要图片");
    w.service->QueueFriendText(kLin, "图丢了");
    ASSERT_TRUE(w.Deliver());
    const std::size_t mark = w.Prompt().size();
    RunToIdle();

    const auto images = w.service->SentImages();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].bytes, bytes);
    EXPECT_EQ(images[0].to, kLin);
    EXPECT_EQ(Row(0).detail, path);
    // The unreadable file is not uploaded; the send counts as failed and the file is named.
    std::size_t uploads = 0;
    for (const auto& request : w.service->RequestsTo("webwxuploadmedia"))
        uploads += request.method == "POST" ? 1 : 0;
    EXPECT_EQ(uploads, 1u);
    EXPECT_EQ(Row(1).detail, "发送失败，可能内容有违规字符");
    EXPECT_NE(PromptSince(mark).find(missing), std::string::npos);
}

TEST_F(EngineTest, UnansweredRowIsMarkedAndAFullPromptBoxCleared) {
    Start();
    for (const long chars : {2500L, 2501L}) {
        SCOPED_TRACE(chars);
        w.window.prompt.Clear();
        std::string text;
        for (long i = 0; i < chars; ++i) text += "字";  // 2 bytes each by the box's measure
        w.window.AppendPrompt(text);
        w.service->QueueFriendText(kLin, "没有流程");
        ASSERT_TRUE(w.Deliver());
        EXPECT_EQ(RunToIdle(), Waits{}) << "a row only marked costs no wait";
        EXPECT_EQ(w.Prompt().empty(), chars > 2500);
    }
    EXPECT_EQ(Row(1), (EventLogRow{"林小雨🌼", "收到消息", "没有流程", "", "", "已处理", "", ""}))
        << "name column as the friend list shows it";
    EXPECT_TRUE(w.service->SentTexts().empty());
}

TEST_F(EngineTest, StopEndsAtOnceAndRestartContinuesAtTheNextRow) {
    SetFlows({SendFlow("", "收到")});
    Start();
    EXPECT_FALSE(w.window.startButtonEnabled.Get());
    EXPECT_TRUE(w.Prompt().ends_with("开始运行！\r\n"));

    // The stop reaches the engine waiting on the inbox at once, with no clock involved.
    StopAutoReply(w.ctx);
    ASSERT_TRUE(Eventually([&] { return !w.workers.IsRunning(runtime::ThreadSlot::AutoReply); }));
    w.service->QueueFriendText(kLin, "一");
    w.service->QueueFriendText(kLin, "二");
    ASSERT_TRUE(w.Deliver());
    EXPECT_EQ(Inbox().PendingCount(), 2u) << "a stopped engine takes no row";
    EXPECT_TRUE(w.service->SentTexts().empty());
    EXPECT_TRUE(w.window.startButtonEnabled.Get());
    EXPECT_EQ(w.clock.Gated(), 0u);

    Start();
    ASSERT_TRUE(AwaitPause());  // the pause after the first answered row
    EXPECT_EQ(w.service->SentTexts().size(), 1u);
    EXPECT_EQ(Row(0).status, "已处理");
    EXPECT_EQ(RunToIdle(), (Waits{2000ms, 2000ms}));
    EXPECT_EQ(w.service->SentTexts().size(), 2u);
    EXPECT_EQ(Row(1).status, "已处理");
}

TEST_F(EngineTest, StartWhileTheOldEngineFinishesNeverRunsTwo) {
    SetFlows({SendFlow("", "收到")});
    Start();
    const auto first = w.workers.SlotThreadId(runtime::ThreadSlot::AutoReply);
    StopAutoReply(w.ctx);
    StartAutoReply(w.ctx, ModelAnswerSetup(w.model));
    EXPECT_NE(w.workers.SlotThreadId(runtime::ThreadSlot::AutoReply), first);
    w.service->QueueFriendText(kLin, "一");
    ASSERT_TRUE(w.Deliver());
    ASSERT_TRUE(AwaitPause());
    std::this_thread::sleep_for(50ms);  // room for a second engine to show itself
    EXPECT_EQ(w.service->SentTexts().size(), 1u);
    EXPECT_EQ(w.clock.MaxBlocked(), 1u);

    StopAutoReply(w.ctx);
    Release();
    ASSERT_TRUE(Eventually([&] { return !w.workers.IsRunning(runtime::ThreadSlot::AutoReply); }));
    EXPECT_EQ(w.clock.MaxBlocked(), 1u);
    EXPECT_EQ(w.service->SentTexts().size(), 1u);
}

TEST(StartAutoReplyTest, RefusedBeforeTheFirstLogin) {
    MarketingWorld w;
    StartAutoReply(w.ctx, ModelAnswerSetup(w.model));
    EXPECT_EQ(w.Prompt(), "请先扫描二维码登录！\r\n");
    EXPECT_EQ(w.ctx.Model().running.Answering(), domain::AnsweringState::Off);
    EXPECT_EQ(w.workers.SlotThreadId(runtime::ThreadSlot::AutoReply), 0u);
    EXPECT_TRUE(w.window.startButtonEnabled.Get());
}

}  // namespace
}  // namespace wxp::marketing
