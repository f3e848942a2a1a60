// Answers and the program's stops: an answer the stop cut short in flight is answered after the
// next start on the resumed session, once, and the history shows that one record handled.

#include <filesystem>

#include "headless_world.h"
#include "marketing/history_db.h"
#include "sim/account.h"
#include "views/history_text.h"

namespace wxp::program::testing {
namespace {

const std::string kSettings = "[app]\nKeepSession=true\n[marketing]\nAutoReply=true\n";

// The kept history in the export's words.
std::vector<views::HistoryLine> History(const HeadlessWorld& world) {
    return views::LinesOf(
        marketing::ReadHistoryFile(world.dir.Path() / std::string(marketing::kHistoryFileName))
            .value_or(std::vector<domain::KeptRecord>{}));
}

std::size_t RepliesTo(const sim::Service& service, const std::string& user) {
    std::size_t count = 0;
    for (const sim::SentText& t : service.SentTexts()) count += t.to == user ? 1 : 0;
    return count;
}

// The ClientMsgId of a send request's body.
std::string ClientMsgIdOf(const std::string& body) {
    const std::string key = "\"ClientMsgId\":\"";
    const std::size_t at = body.find(key);
    if (at == std::string::npos) return {};
    const std::size_t from = at + key.size();
    return body.substr(from, body.find('"', from) - from);
}

// The request was on the wire when the stop came: nobody knows whether the service took it. The
// answer goes again after the restart with the same ClientMsgId, and its row says it may have
// been sent.
TEST(AnswersAcrossStops, AnswerCutShortByAStopIsAnsweredAfterTheRestart) {
    HeadlessWorld world(kSettings);
    world.SeedStore({{"消息类型", "价格", "发送消息", "九块九包邮"}}, {});
    const std::string tom(sim::sample::kFriendTom);
    world.Run();
    world.SignIn();
    ASSERT_TRUE(world.OutputHas("开始运行！\n"));

    // The answer's request is held by the service when the program is told to stop.
    world.service->InjectFault(sim::Endpoint::SendMsg, {.kind = sim::FaultKind::Hang, .times = 1});
    world.service->QueueFriendText(tom, "价格多少");
    ASSERT_TRUE(world.service->WaitForRequest("webwxsendmsg", 20s, 1));
    const std::string firstId =
        ClientMsgIdOf(world.service->RequestsTo("webwxsendmsg").back().body);
    ASSERT_FALSE(firstId.empty());
    world.Stop();
    EXPECT_EQ(RepliesTo(*world.service, tom), 0u);
    EXPECT_EQ(world.Output().find("违规"), std::string::npos)
        << "a stop is not the content's fault";
    world.Restart(kSettings);  // the old program is gone: its history is closed
    {
        const auto records = History(world);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].content, "价格多少");
        EXPECT_EQ(records[0].status, "未处理");
    }

    world.service->ClearFaults();
    world.Run();
    ASSERT_TRUE(world.OutputHas("已恢复上次的登录")) << world.Output();
    ASSERT_TRUE(world.OutputHas(
        "\tTom Lee\t收到消息\t价格多少\t发送消息\t可能已发送：九块九包邮\t已处理\n"))
        << world.Output();
    ASSERT_TRUE(Eventually([&] { return RepliesTo(*world.service, tom) == 1; }));
    EXPECT_EQ(ClientMsgIdOf(world.service->RequestsTo("webwxsendmsg").back().body), firstId)
        << "the send again reuses the id kept with its intent";
    world.Stop();

    const auto records = History(world);
    ASSERT_EQ(records.size(), 1u) << "the carried answer continues its own record";
    EXPECT_EQ(records[0].content, "价格多少");
    EXPECT_EQ(records[0].detail, "可能已发送：九块九包邮");
    EXPECT_EQ(records[0].status, "已处理");
}

// A stop with many messages waiting for their answer (a large sync, one answer held in flight):
// every worker ends within the stop's deadline, and each waiting message is kept cut short for
// the next start.
TEST(AnswersAcrossStops, AStopWithManyMessagesWaitingEndsInTime) {
    constexpr std::size_t kWaiting = 20000;
    HeadlessWorld world(kSettings);
    world.SeedStore({{"消息类型", "消息", "发送消息", "好的"}}, {});
    const std::string tom(sim::sample::kFriendTom);
    world.Run();
    world.SignIn();
    ASSERT_TRUE(world.OutputHas("开始运行！\n"));

    world.service->InjectFault(sim::Endpoint::SendMsg, {.kind = sim::FaultKind::Hang, .times = 1});
    world.service->QueueFriendTexts(tom, "消息", kWaiting);
    // The first answer's intent is committed behind the whole burst's rows: slow under
    // ThreadSanitizer.
    ASSERT_TRUE(world.service->WaitForRequest("webwxsendmsg", 60s, 1));
    ASSERT_TRUE(world.OutputHas("\t消息" + std::to_string(kWaiting) + "\t", 60s));
    world.Stop();
    EXPECT_TRUE(world.ended) << "a worker outlasted the stop's deadline";

    world.Restart(kSettings);
    std::size_t open = 0;
    for (const views::HistoryLine& line : History(world)) open += line.status == "未处理" ? 1 : 0;
    EXPECT_EQ(open, kWaiting);
}

// The service hands over again, after a restart, the message the last run answered (a sync
// key that was not kept, a repeated sync): it is logged, not answered a second time.
TEST(AnswersAcrossStops, MessageHandedOverAgainAfterARestartIsNotAnsweredTwice) {
    HeadlessWorld world(kSettings);
    world.SeedStore({{"消息类型", "价格", "发送消息", "九块九包邮"}}, {});
    const std::string tom(sim::sample::kFriendTom);
    world.Run();
    world.SignIn();
    ASSERT_TRUE(world.OutputHas("开始运行！\n"));
    world.service->QueueFriendText(tom, "价格多少");
    ASSERT_TRUE(world.OutputHas("\t价格多少\t发送消息\t九块九包邮\t已处理\n")) << world.Output();
    world.Stop();

    world.service->RepeatLastSync();
    world.Restart(kSettings);
    world.Run();
    ASSERT_TRUE(world.OutputHas("\t价格多少\t\t此消息已回复过，不再回复\t已处理\n"))
        << world.Output();
    world.service->QueueFriendText(tom, "价格呢");
    ASSERT_TRUE(world.OutputHas("\t价格呢\t发送消息\t九块九包邮\t已处理\n")) << world.Output();
    world.Stop();
    EXPECT_EQ(RepliesTo(*world.service, tom), 2u) << "价格多少 once, 价格呢 once";
}

}  // namespace
}  // namespace wxp::program::testing
