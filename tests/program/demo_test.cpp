#include "program/demo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>

#include "headless_world.h"
#include "marketing/marketing_store.h"
#include "program/headless_runner.h"
#include "program/program.h"
#include "sim/account.h"
#include "sim/service.h"
#include "support/test_clocks.h"
#include "views/event_log_row.h"

namespace wxp::program {
namespace {

using namespace std::chrono_literals;
using testing::Eventually;
using testing::LockedSink;
using testing::TempDir;

// A manual clock that counts the auto-reply engine's passes: each pass ends in one 2 s wait,
// and no other worker of the demo waits exactly that long.
class PassCountingClock final : public Clock {
  public:
    std::chrono::system_clock::time_point Now() override { return inner.Now(); }
    bool SleepFor(std::chrono::milliseconds duration, std::stop_token stop) override {
        if (duration.count() == 2000) ++passes;
        return inner.SleepFor(duration, stop);
    }
    test::ManualClock inner;
    std::atomic<int> passes{0};
};

std::size_t RowWithContent(views::WindowState& window, std::string_view content) {
    for (std::size_t i = 0; i < window.eventLog.RowCount(); ++i) {
        if (views::EventLogRow::FromCells(window.eventLog.Row(i)).content == content) return i;
    }
    return SIZE_MAX;
}

TEST(DemoTest, PreparesItsOwnDirectoryAndPointsTheProgramAtTheService) {
    TempDir userDir;
    Demo demo(userDir.Path());
    ASSERT_EQ(demo.Prepare(), "");

    // Nothing lands beside the user's own store.
    for (const auto& entry : std::filesystem::directory_iterator(userDir.Path()))
        EXPECT_EQ(entry.path().filename(), kDemoDirName);
    EXPECT_GT(std::filesystem::file_size(demo.PicturePath()), 0u);

    Config base;
    base.proxy = "http://proxy.example:3128";
    base.greeting = "欢迎！";
    const ProgramSetup setup = demo.Setup(base);
    const sim::EndpointSettings endpoints = demo.Service().Settings();
    EXPECT_EQ(setup.dataDir, demo.Dir());
    EXPECT_EQ(setup.config.loginHost, endpoints.loginHost);
    EXPECT_EQ(setup.config.defaultWebHost, endpoints.defaultWebHost);
    EXPECT_EQ(setup.config.fileHostPrefix, endpoints.fileHostPrefix);
    EXPECT_EQ(setup.config.caFile, (demo.Dir() / kDemoCaFileName).string());
    EXPECT_EQ(setup.config.proxy, "") << "loopback must not go through the user's proxy";
    EXPECT_EQ(setup.config.greeting, "欢迎！") << "the user's marketing settings are kept";

    marketing::MarketingStore store;
    ASSERT_EQ(store.Open(demo.Dir() / marketing::kStoreFileName),
              marketing::MarketingStore::OpenStatus::Opened);
    const auto flows = store.Flows();
    ASSERT_TRUE(flows.has_value());
    bool keywordText = false, picture = false, redPacket = false;
    for (const marketing::FlowRecord& flow : *flows) {
        keywordText |= flow.messageContent.find('|') != std::string::npos &&
                       flow.actionContent == kDemoPriceAnswer;
        picture |= flow.actionContent == "[图片]" + demo.PicturePath().string();
        redPacket |= flow.receivedKind == "红包类型";
    }
    EXPECT_TRUE(keywordText && picture && redPacket);
    EXPECT_FALSE(store.Contents(domain::BroadcastList::Group)->empty());
    EXPECT_FALSE(store.Contents(domain::BroadcastList::Friend)->empty());

    // A later run keeps what the user made of the store.
    ASSERT_TRUE(store.DeleteAllFlows());
    store.Close();
    Demo again(userDir.Path());
    ASSERT_EQ(again.Prepare(), "");
    ASSERT_EQ(store.Open(demo.Dir() / marketing::kStoreFileName),
              marketing::MarketingStore::OpenStatus::Opened);
    EXPECT_TRUE(store.Flows()->empty());
}

// The headless demo as main runs it, on a test clock: the phone signs in by itself and the
// engine answers the scripted keyword message within a few passes of its arrival.
TEST(DemoTest, HeadlessDemoSignsInAndAnswersTheScriptedMessage) {
    TempDir userDir;
    Demo demo(userDir.Path(), 2s);
    ASSERT_EQ(demo.Prepare(), "");
    ProgramSetup setup = demo.Setup(Config{});
    setup.config.autoReply = true;
    setup.applyCpuAffinity = false;

    PassCountingClock clock;
    LockedSink sink;
    std::ostream out(&sink);
    Program program(std::move(setup), clock);
    views::WindowState window{program.Model()};
    HeadlessRunner runner(program, out);
    std::thread running([&] { runner.Run(); });
    demo.StartScript(clock, [&](std::string_view line) { out << std::string(line) + "\n"; });

    // Virtual time runs far ahead of the network; only the count of passes is bounded.
    std::atomic<bool> stopTicking{false};
    std::thread ticking([&] {
        while (!stopTicking) {
            clock.inner.Advance(100ms);
            std::this_thread::sleep_for(1ms);
        }
    });

    const std::string lin(sim::sample::kFriendLin);
    int passesAtArrival = -1;
    const bool answered = Eventually(
        [&] {
            if (passesAtArrival < 0 && RowWithContent(window, kDemoPriceQuestion) != SIZE_MAX)
                passesAtArrival = clock.passes;
            for (const sim::SentText& text : demo.Service().SentTexts())
                if (text.to == lin && text.content == kDemoPriceAnswer) return true;
            return false;
        },
        30s);
    const int passesAtAnswer = clock.passes;

    EXPECT_TRUE(answered) << sink.Text();
    EXPECT_TRUE(demo.Service().SignedIn());
    ASSERT_GE(passesAtArrival, 0);
    // At most the friend request ahead of it, then the message itself.
    EXPECT_LE(passesAtAnswer - passesAtArrival, 3);
    EXPECT_NE(sink.Text().find("模拟手机：确认登录"), std::string::npos);
    EXPECT_TRUE(Eventually([&] {
        const std::size_t row = RowWithContent(window, kDemoPriceQuestion);
        return row != SIZE_MAX &&
               views::EventLogRow::FromCells(window.eventLog.Row(row)).detail == kDemoPriceAnswer;
    }));

    stopTicking = true;
    ticking.join();
    demo.StopScript();
    runner.RequestStop();
    running.join();
}

// Each demo run has a new service: the session the last run kept cannot come back. The restart
// says so in one plain line and offers a QR code, with no connection error on the way.
TEST(DemoTest, ARestartedDemoSaysSoInsteadOfAConnectionError) {
    TempDir userDir;
    const std::filesystem::path kept = userDir.Path() / kDemoDirName / "session.json";
    {
        Demo demo(userDir.Path(), 2s);
        ASSERT_EQ(demo.Prepare(), "");
        ProgramSetup setup = demo.Setup(Config{});
        EXPECT_FALSE(setup.startNotice) << "nothing was kept before the first run";
        setup.applyCpuAffinity = false;
        test::InstantClock clock;
        Program program(std::move(setup), clock);
        views::WindowState window{program.Model()};
        program.Start();
        demo.StartScript(clock, {}, DemoPacing{10ms, 10ms, 10ms});
        ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(kept); }, 30s))
            << window.prompt.Text();
        demo.StopScript();
        ASSERT_TRUE(program.Shutdown());
    }
    ASSERT_TRUE(std::filesystem::exists(kept));

    Demo demo(userDir.Path(), 2s);
    ASSERT_EQ(demo.Prepare(), "");
    EXPECT_FALSE(std::filesystem::exists(kept));
    ProgramSetup setup = demo.Setup(Config{});
    setup.applyCpuAffinity = false;
    test::InstantClock clock;
    Program program(std::move(setup), clock);
    views::WindowState window{program.Model()};
    program.Start();
    ASSERT_TRUE(Eventually([&] { return !demo.Service().CurrentUuid().empty(); }, 30s));
    const std::string prompt = window.prompt.Text();
    EXPECT_NE(prompt.find("演示服务已重新启动，请重新扫码\r\n"), std::string::npos) << prompt;
    EXPECT_EQ(prompt.find("无法连接"), std::string::npos) << prompt;
    EXPECT_TRUE(demo.Service().RequestsTo("webwxinit").empty()) << "the old session is not tried";
    EXPECT_FALSE(demo.Setup(Config{}).startNotice) << "said once";
    ASSERT_TRUE(program.Shutdown());
}

}  // namespace
}  // namespace wxp::program
