// The headless program across restarts: kept positions and running work, and the operator's
// command when a scan is needed again.

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "domain/contacts.h"
#include "headless_world.h"
#include "marketing/marketing_store.h"
#include "marketing/pacing.h"
#include "program/resume_broadcast.h"
#include "program/state_file.h"
#include "program/state_window.h"
#include "sim/account.h"
#include "support/files.h"
#include "wechat/endpoints.h"

namespace wxp::program {
namespace {

using namespace std::chrono_literals;
using test::ReadFileBytes;
using testing::Eventually;
using testing::HeadlessWorld;

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Waits of one length (a broadcast's interval) are held until the test lets them go, or stop is
// requested; all other waits pass at once in virtual time.
class HoldingClock final : public Clock {
  public:
    explicit HoldingClock(std::chrono::milliseconds held) : held_(held) {}

    std::chrono::system_clock::time_point Now() override { return instant_.Now(); }
    bool SleepFor(std::chrono::milliseconds duration, std::stop_token stop) override {
        if (duration != held_) return instant_.SleepFor(duration, stop);
        std::unique_lock lock(mutex_);
        const std::uint64_t ticket = begun_++;
        changed_.notify_all();
        return changed_.wait(lock, stop, [&] { return released_ > ticket; });
    }
    bool AwaitHeld(std::uint64_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 20s, [&] { return begun_ >= count; });
    }
    void ReleaseOne() {
        std::lock_guard lock(mutex_);
        ++released_;
        changed_.notify_all();
    }

  private:
    const std::chrono::milliseconds held_;
    test::InstantClock instant_{test::kTestClockStart, 200us};
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::uint64_t begun_ = 0;
    std::uint64_t released_ = 0;
};

bool SentTo(sim::Service& service, const std::string& to, std::size_t from = 0) {
    for (const sim::SentText& sent : service.SentTexts(from))
        if (sent.to == to) return true;
    return false;
}

void WriteState(const std::filesystem::path& dir, const std::string& text) {
    std::ofstream(dir / kStateFileName, std::ios::binary) << text;
}

// With ResumeWork the engine and the broadcast that ran at the last stop start after the first
// login, said in one line; the configuration's settings win over the kept ones and the positions
// are the kept ones. Without it nothing starts.
TEST(KeptStateTest, WorkThatRanIsResumedAfterTheFirstLoginOnly) {
    for (const bool resume : {true, false}) {
        SCOPED_TRACE(resume ? "ResumeWork=true" : "ResumeWork=false");
        HeadlessWorld world(std::string("[app]\nResumeWork=") + (resume ? "true" : "false") +
                            "\n[marketing]\nGreeting=配置的问候\nFriendTargets=Tom Lee\n");
        WriteState(world.dir.Path(),
                   "[marketing]\nGreeting=\"kept greeting\"\n"
                   "[positions]\nFriendPosition=\"2\"\nFriendContentPosition=\"1\"\n"
                   "[running]\nAutoReply=\"true\"\nFriendBroadcast=\"true\"\n");
        world.SeedStore(
            {}, {{domain::BroadcastList::Friend, "甲"}, {domain::BroadcastList::Friend, "乙"}});
        world.Run();
        const views::WindowState& window = *world.window;
        ASSERT_TRUE(world.OutputHas("qr\t"));
        EXPECT_EQ(window.greeting.Get(), "配置的问候");
        EXPECT_EQ(window.model.friendRun.Position().target, 2);
        EXPECT_EQ(window.model.friendRun.Position().content, 1);
        EXPECT_FALSE(window.friendBroadcastOn.Get());

        world.SignIn();
        if (resume) {
            ASSERT_TRUE(world.OutputHas("已恢复上次的运行状态\n"));
            EXPECT_TRUE(world.OutputHas("开始运行！\n"));
            EXPECT_TRUE(world.OutputHas("群发好友开始运行！\n"));
            EXPECT_FALSE(window.startButtonEnabled.Get());
            const std::string output = world.Output();
            EXPECT_LT(output.find("已恢复上次的运行状态"), output.find("开始运行！"));
        } else {
            EXPECT_TRUE(window.startButtonEnabled.Get());
            EXPECT_FALSE(window.friendBroadcastOn.Get());
        }

        // A login after a sign-out takes up again what the sign-out held, as a restart does.
        const std::string firstUuid = world.service->CurrentUuid();
        world.service->SignOut();
        ASSERT_TRUE(world.OutputHas("退出微信，如果需要请重新登录！\n"));
        ASSERT_TRUE(Eventually([&] { return world.service->CurrentUuid() != firstUuid; }));
        world.SignIn(1);
        ASSERT_TRUE(Eventually(
            [&] { return Count(world.Output(), "已恢复上次的运行状态") == (resume ? 2u : 0u); }));
        EXPECT_EQ(window.startButtonEnabled.Get(), !resume) << "answering runs again";
    }
}

const std::string kBroadcastIni = "[marketing]\nFriendInterval=60\nFriendCycles=0\n";

// A friend broadcast over four ticked friends of seven, interrupted by a stop in the interval
// after its second send. A restart signs in with a scan like the first start: these tests are
// about the work kept, not the session.
struct InterruptedBroadcast {
    InterruptedBroadcast() {
        world.SeedStore({}, {{domain::BroadcastList::Friend, "本周优惠"}});
        world.Run();
        world.SignIn();
        views::WindowState& window = *world.window;
        // Four rows whose names the configuration can spell (no comma, no leading quote).
        for (std::size_t row = 0; row < window.model.friends.Count() && rows.size() < 4; ++row) {
            const std::string name = window.model.friends.At(row)->name;
            if (name.empty() || name.front() == '"' || name.find(',') != std::string::npos)
                continue;
            rows.push_back(row);
            names.push_back(name);
            users.push_back(window.model.friends.At(row)->userName);
            window.model.friends.SetTicked(row, true);
        }
        EXPECT_EQ(rows.size(), 4u);
        world.program->SetFriendBroadcast(true);
        EXPECT_TRUE(clock.AwaitHeld(1));
        clock.ReleaseOne();
        EXPECT_TRUE(clock.AwaitHeld(2));
        EXPECT_TRUE(SentTo(*world.service, users[0]));
        EXPECT_TRUE(SentTo(*world.service, users[1]));
        EXPECT_FALSE(SentTo(*world.service, users[2]));
        world.Stop();
    }

    std::string TargetsIni() const {
        std::string ini = "FriendTargets=";
        for (const std::string& name : names) ini += name + ",";
        return ini + "\n";
    }

    HoldingClock clock{60s};
    HeadlessWorld world{kBroadcastIni, &clock};
    std::vector<std::size_t> rows;
    std::vector<std::string> names;
    std::vector<std::string> users;
};

// What the stop left is kept, comes back before the next login and is resumed after it.
TEST(KeptStateTest, AnInterruptedBroadcastIsKeptAndResumedAfterARestart) {
    InterruptedBroadcast b;
    StateFile state(b.world.dir.Path() / kStateFileName);
    ASSERT_EQ(state.Read().status, StateFile::LoadStatus::Loaded);
    const KeptWork kept = ReadKeptWork(state);
    EXPECT_EQ(kept.friends.position, static_cast<std::int64_t>(b.rows[1] + 1));
    EXPECT_EQ(kept.friends.rounds, 0);
    EXPECT_TRUE(kept.friends.running);
    EXPECT_FALSE(kept.group.running);

    b.world.Restart(kBroadcastIni + b.TargetsIni());
    b.world.Run();
    ASSERT_TRUE(b.world.OutputHas("qr\t"));
    EXPECT_EQ(b.world.program->Model().friendRun.Position().target,
              static_cast<std::int64_t>(b.rows[1] + 1));
    b.world.SignIn();
    EXPECT_TRUE(b.world.OutputHas("已恢复上次的运行状态\n群发好友开始运行！\n"));
}

TEST(KeptStateTest, ABroadcastStoppedAfterItsSecondOfFourTargetsGoesOnWithTheThird) {
    InterruptedBroadcast b;
    const std::size_t sentBefore = b.world.service->SentTexts().size();
    b.world.Restart(kBroadcastIni + b.TargetsIni());
    b.world.Run();
    b.world.SignIn();
    ASSERT_TRUE(b.world.service->WaitFor(
        [&] { return b.world.service->SentTexts(sentBefore).size() >= 1; }, 20s));
    EXPECT_EQ(b.world.service->SentTexts(sentBefore).front().to, b.users[2]);
}

// A kept position or round that cannot be the program's (negative, past the list, huge) is no
// reason to stop or to overflow: the broadcast starts its round from the first target, and one
// line says so.
TEST(KeptStateTest, APositionOutOfRangeResumesAtTheStartOfItsRound) {
    const std::string ini =
        "[marketing]\nFriendInterval=60\nFriendCycles=3\nFriendTargets=Tom Lee\n";
    const std::string line = "保存的群发好友位置超出范围，从本轮开头继续\r\n";
    const struct {
        const char* position;
        const char* content;
        const char* rounds;
    } cases[] = {
        {"9223372036854775807", "0", "1"},
        {"-1", "0", "0"},
        {"999", "9223372036854775807", "2"},
        {"0", "-9223372036854775808", "9223372036854775807"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position + std::string(" ") + c.content + " " + c.rounds);
        HoldingClock clock{60s};
        HeadlessWorld world{ini, &clock};
        world.SeedStore({}, {{domain::BroadcastList::Friend, "本周优惠"}});
        WriteState(world.dir.Path(), std::string("[positions]\nFriendPosition=\"") + c.position +
                                         "\"\nFriendContentPosition=\"" + c.content +
                                         "\"\nFriendRounds=\"" + c.rounds +
                                         "\"\n[running]\nFriendBroadcast=\"true\"\n");
        world.Run();
        world.SignIn();
        ASSERT_TRUE(world.OutputHas(line.substr(0, line.size() - 2))) << world.Output();
        ASSERT_TRUE(world.OutputHas("群发好友开始运行！\n"));
        ASSERT_TRUE(
            world.service->WaitFor([&] { return !world.service->SentTexts().empty(); }, 20s));
        EXPECT_EQ(world.service->SentTexts().front().to, sim::sample::kFriendTom);
        EXPECT_EQ(world.service->SentTexts().front().content, "本周优惠");
        EXPECT_EQ(Count(world.Output(), line.substr(0, line.size() - 2)), 1u);
    }
}

// The day's counts are kept: a restart the same day gives the broadcast no fresh allowance.
TEST(KeptStateTest, TheDaysCapSurvivesARestart) {
    // The restart signs in with a scan like the first start: the cap, not the session, is kept.
    const std::string ini =
        "[pacing]\nDailyText=2\n[marketing]\nGroupBroadcast=true\nGroupTargets=*\nGroupCycles=1\n";
    const std::string capLine = "今日上限已到（DailyText=2），群发群暂停到明天\n";
    HoldingClock clock{60s};  // the first look again after the cap is held
    HeadlessWorld world{ini, &clock};
    world.SeedStore({}, {{domain::BroadcastList::Group, "早上好"}});
    world.Run();
    world.SignIn();
    ASSERT_TRUE(world.OutputHas(capLine));
    ASSERT_TRUE(clock.AwaitHeld(1));
    EXPECT_EQ(world.service->SentTexts().size(), 2u);
    world.Stop();

    StateFile state(world.dir.Path() / kStateFileName);
    ASSERT_EQ(state.Read().status, StateFile::LoadStatus::Loaded);
    EXPECT_EQ(state.Get("today", "Text"), "2");
    EXPECT_EQ(state.Get("today", "Date"), marketing::LocalDateText(clock.Now()));

    world.Restart(ini);
    world.Run();
    world.SignIn();
    ASSERT_TRUE(world.OutputHas(capLine));
    ASSERT_TRUE(clock.AwaitHeld(2));
    EXPECT_EQ(world.service->SentTexts().size(), 2u) << "nothing beyond the day's two";
}

// After a sign-out the configured command gets the saved QR image and the login address; the
// codes that replace an unscanned one do not call it again, a later sign-out does.
TEST(KeptStateTest, OnScanNeededIsRunOncePerSignOut) {
    testing::TempDir scripts;
    const auto calls = scripts.Path() / "calls.txt";
    const auto script = test::WriteScript(
        scripts.Path(), "notify.sh", "printf '%s|%s\\n' \"$1\" \"$2\" >> " + calls.string() + "\n");

    HeadlessWorld world("[app]\nOnScanNeeded=" + script.string() + "\n");
    world.Run();
    world.SignIn();
    EXPECT_FALSE(std::filesystem::exists(calls)) << "the first code of a run is no sign-out";

    const std::string firstUuid = world.service->CurrentUuid();
    world.service->SignOut();
    ASSERT_TRUE(Eventually([&] { return ReadFileBytes(calls).find('\n') != std::string::npos; }));
    const std::string uuid = world.service->CurrentUuid();
    ASSERT_NE(uuid, firstUuid);
    const auto image = world.dir.Path() / "qr.jpg";
    EXPECT_EQ(ReadFileBytes(calls),
              image.string() + "|" +
                  wechat::LoginAddress(world.service->Settings().qrImageHost, uuid) + "\n");
    EXPECT_FALSE(ReadFileBytes(image).empty());

    ASSERT_TRUE(world.service->Expire());
    ASSERT_TRUE(Eventually([&] { return world.service->CurrentUuid() != uuid; }));
    ASSERT_TRUE(world.OutputHas(world.QrLine(world.service->CurrentUuid())));
    world.SignIn(1);
    EXPECT_EQ(Count(ReadFileBytes(calls), "\n"), 1u);

    world.service->SignOut();
    EXPECT_TRUE(Eventually([&] { return Count(ReadFileBytes(calls), "\n") == 2; }));
    world.Stop();
    EXPECT_TRUE(world.ended);
}

}  // namespace
}  // namespace wxp::program
