/*
 * Drives GroupBroadcast and FriendBroadcast end to end against MarketingWorld's simulated service
 * and controllable clock. Each test ticks targets and loads contents through Prepare, sets the
 * interval and rounds boxes, and starts the broadcast with SetEnabled(true). It then waits for the
 * worker slot to stop and checks the service's records, the clock's recorded waits and the prompt.
 * Tests that act mid-run close the clock and step each wait through Gated and AwaitGated. The
 * service keeps its records across cases, so counts are taken first and compared as differences.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "domain/contacts.h"
#include "marketing/friend_broadcast.h"
#include "marketing/group_broadcast.h"
#include "marketing/typed_flows.h"
#include "marketing_world.h"
#include "support/temp_dir.h"

namespace wxp::marketing {
namespace {

using namespace std::chrono_literals;
using testing::Eventually;
using testing::MarketingWorld;
using Waits = std::vector<std::chrono::milliseconds>;

enum class Kind { Group, Friend };

// "000" and three letters or digits.
bool IsFailedRemark(const std::string& remark) {
    if (remark.size() != 6 || !remark.starts_with("000")) return false;
    return std::all_of(remark.begin() + 3, remark.end(),
                       [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) != 0; });
}

// `name` is the display name that prompt lines show; `userName` is the id the service records
// sends under.
struct Target {
    std::string name;
    std::string userName;
};

// Positions in these lists are the target indexes that Prepare ticks and Sent reports.
const std::vector<Target> kGroups = {
    {"周末爬山群", std::string(sim::sample::kGroupHiking)},
    {"读书会", std::string(sim::sample::kGroupBooks)},
    {"同学会", std::string(sim::sample::kGroupWithoutSelf)},
};
const std::vector<Target> kFriends = {
    {"林小雨", std::string(sim::sample::kFriendLin)},
    {"TomLee", std::string(sim::sample::kFriendTom)},
    {"王芳", std::string(sim::sample::kFriendWang)},
};

class BroadcastTest : public ::testing::Test {
  protected:
    // Each test starts signed in; a failed sign-in ends the test before any broadcast exists.
    void SetUp() override { ASSERT_TRUE(w.SignIn()); }

    // A broadcast's thread must end before the broadcast goes. A test that ends early (a failed
    // assertion) would otherwise leave it working on a destroyed object and crash the test
    // program, hiding every other result: the broadcast is switched off and its thread waited
    // for first, or, when that thread does not end, every worker is shut down.
    struct StopFirst {
        MarketingWorld* world;
        runtime::ThreadSlot slot;
        void operator()(Broadcast* broadcast) const {
            if (world->workers.IsRunning(slot)) {
                broadcast->SetEnabled(false);
                if (!Eventually([&] { return !world->workers.IsRunning(slot); }, 5s)) {
                    // Opening the clock lets a worker held in a gated wait return before the
                    // shutdown deadline.
                    world->clock.SetOpen(true);
                    world->workers.Shutdown(std::chrono::steady_clock::now() + 10s);
                }
            }
            delete broadcast;
        }
    };
    using BroadcastPtr = std::unique_ptr<Broadcast, StopFirst>;
    BroadcastPtr Make(Kind kind) {
        // The deleter carries the slot of this kind, so it watches the thread of the broadcast it
        // deletes.
        const StopFirst stop{&w, Slot(kind)};
        if (kind == Kind::Group) return BroadcastPtr(new GroupBroadcast(w.ctx), stop);
        return BroadcastPtr(new FriendBroadcast(w.ctx), stop);
    }
    BroadcastSetup Setup(Kind kind) {
        // Picks the group or the friend side of the shared model. Its slot, targets, contents and
        // list are what the tests read and change.
        return kind == Kind::Group ? GroupBroadcastSetup(w.model) : FriendBroadcastSetup(w.model);
    }
    runtime::ThreadSlot Slot(Kind kind) { return Setup(kind).slot; }
    views::TextControl& IntervalBox(Kind kind) {
        return kind == Kind::Group ? w.window.groupInterval : w.window.friendInterval;
    }
    views::TextControl& RoundsBox(Kind kind) {
        return kind == Kind::Group ? w.window.groupCycles : w.window.friendCycles;
    }
    // The prompt lines of a broadcast.
    struct Lines {
        std::string started, stopped, finished, textSent, textFailed;
    };
    // Every line ends in CRLF. textSent and textFailed follow a target's name; the other three
    // lines stand alone.
    static Lines LinesOf(Kind kind) {
        if (kind == Kind::Group)
            return {"群发群开始运行！\r\n", "群发群已经停止！\r\n", "群群发已经完成！\r\n",
                    "，群发消息成功！\r\n", "，群发消息失败！\r\n"};
        return {"群发好友开始运行！\r\n", "群发好友已经停止！\r\n", "好友群发已经完成！\r\n",
                "，好友发消息成功！\r\n", "，好友发消息失败！\r\n"};
    }
    const std::vector<Target>& Targets(Kind kind) {
        return kind == Kind::Group ? kGroups : kFriends;
    }

    // The first `count` targets of the kind, ticked except `unticked`, and the contents.
    void Prepare(Kind kind, std::size_t count, std::vector<std::string> contents,
                 std::set<std::size_t> unticked = {}) {
        // Precondition: count is at most the size of Targets(kind), because rows are read from
        // that list without a bounds check. Clearing first makes each call replace the list, and
        // ticks are set by row index after the rows exist. A count of 0 leaves the list empty.
        const BroadcastSetup s = Setup(kind);
        std::vector<domain::Contact> targets;
        for (std::size_t i = 0; i < count; ++i) {
            const Target& t = Targets(kind)[i];
            targets.push_back(domain::Contact{.userName = t.userName, .name = t.name});
        }
        s.targets.Clear();
        s.targets.Add(std::move(targets));
        for (std::size_t i = 0; i < count; ++i) s.targets.SetTicked(i, !unticked.contains(i));
        std::vector<ContentRecord> records;
        for (const std::string& content : contents) records.push_back({content});
        s.contents.Load(ContentsOf(records));
    }

    bool AwaitEnd(Kind kind) {
        // Uses Eventually's default timeout; false means the slot was still running when it ran
        // out.
        return Eventually([&] { return !w.workers.IsRunning(Slot(kind)); });
    }

    // (target index, text) of each text the service received from the account.
    std::vector<std::pair<std::size_t, std::string>> Sent(Kind kind) {
        // Scans the service's whole record, so callers drop the first `before` entries to keep
        // only the current run. A receiver that is none of the kind's targets gets index 99. No
        // expected list contains that index, so a stray send shows up as a mismatch.
        std::vector<std::pair<std::size_t, std::string>> sent;
        for (const sim::SentText& t : w.service->SentTexts()) {
            // Every text must come from the signed-in account.
            EXPECT_EQ(t.from, w.session.OwnUserName());
            std::size_t index = 99;
            for (std::size_t i = 0; i < Targets(kind).size(); ++i)
                if (Targets(kind)[i].userName == t.to) index = i;
            sent.emplace_back(index, t.content);
        }
        return sent;
    }

    MarketingWorld w;
};

TEST_F(BroadcastTest, RotatesContentsOverTargetsForTheRoundLimit) {
    struct Case {
        const char* label;
        Kind kind;
        std::size_t targets;
        std::set<std::size_t> unticked;
        std::vector<std::string> contents;
        std::string interval;
        std::string rounds;
        std::vector<std::pair<std::size_t, std::string>> sent;
        Waits waits;
    };
    // The content index moves on with every send and carries across rounds. In the first case the
    // second round starts group 0 on 乙, not 甲. An unticked row sends nothing and costs no wait.
    // Every send, the last one included, is followed by one interval wait.
    const std::vector<Case> cases = {
        {"3 groups x 2 contents x 2 rounds",
         Kind::Group,
         3,
         {},
         {"甲", "乙"},
         "30",
         "2",
         {{0, "甲"}, {1, "乙"}, {2, "甲"}, {0, "乙"}, {1, "甲"}, {2, "乙"}},
         {30s, 30s, 30s, 30s, 30s, 30s}},
        {"an unticked group costs nothing and keeps the content for the next ticked one",
         Kind::Group,
         3,
         {1},
         {"甲", "乙"},
         "60",
         "1",
         {{0, "甲"}, {2, "乙"}},
         {60s, 60s}},
        {"friends, limit 1: the interval follows the last send too",
         Kind::Friend,
         2,
         {},
         {"甲", "乙", "丙"},
         "30",
         "1",
         {{0, "甲"}, {1, "乙"}},
         {30s, 30s}},
        {"friends, limit 2",
         Kind::Friend,
         2,
         {},
         {"甲"},
         "30",
         "2",
         {{0, "甲"}, {1, "甲"}, {0, "甲"}, {1, "甲"}},
         {30s, 30s, 30s, 30s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const BroadcastSetup s = Setup(c.kind);
        Prepare(c.kind, c.targets, c.contents, c.unticked);
        IntervalBox(c.kind).Set(c.interval);
        RoundsBox(c.kind).Set(c.rounds);
        auto broadcast = Make(c.kind);
        // A second run after a completed one starts again from the first target and content.
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            // The service's text record still holds earlier cases and runs; this count marks where
            // this run begins.
            const std::size_t before = w.service->SentTexts().size();
            w.window.prompt.Clear();
            w.clock.ClearWaits();
            // Switching off lets the second run start over a completed one. That switch is why the
            // second run's expected prompt starts with the stopped line.
            if (run > 0) broadcast->SetEnabled(false);
            broadcast->SetEnabled(true);
            ASSERT_TRUE(AwaitEnd(c.kind));

            auto sent = Sent(c.kind);
            sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before));
            EXPECT_EQ(sent, c.sent);
            EXPECT_EQ(w.clock.Waits(), c.waits);
            // Once the run completes, RoundCount equals the rounds limit.
            EXPECT_EQ(broadcast->RoundCount(), std::stoi(c.rounds));
            EXPECT_FALSE(w.model.running.IsOn(domain::WorkOf(s.list)))
                << "through its rounds, the broadcast is off";
            EXPECT_FALSE(
                (c.kind == Kind::Group ? w.window.groupBroadcastOn : w.window.friendBroadcastOn)
                    .Get())
                << "and its box shows it";

            // The expected prompt is rebuilt from the case's sends: a success line per send,
            // between the started and finished lines.
            std::string prompt = run > 0 ? LinesOf(c.kind).stopped : "";
            prompt += LinesOf(c.kind).started;
            for (const auto& [target, text] : c.sent)
                prompt += Targets(c.kind)[target].name + LinesOf(c.kind).textSent;
            prompt += LinesOf(c.kind).finished;
            EXPECT_EQ(w.Prompt(), prompt);
        }
    }
}

TEST_F(BroadcastTest, FailedSendsWithTheAutoRemarkBox) {
    enum class Failure { Text, Picture, UnreadablePicture };
    struct Case {
        const char* label;
        Kind kind;
        Failure failure;
        // `autoBox` is the list's auto-remark setting. `removed` expects the target row to be
        // gone, and `remarked` expects exactly one new remark change on the service.
        bool autoBox;
        bool removed;
        bool remarked;
        std::string line;  // after the target's name (or user name for a remark)
        Waits waits;
        // The service's answer to the failing send; only a refusal (Ret 1) blames the target.
        sim::FaultKind fault = sim::FaultKind::Ret;
    };
    const std::vector<Case> cases = {
        {"group text, box clear",
         Kind::Group,
         Failure::Text,
         false,
         false,
         false,
         "，群发消息失败！\r\n",
         {30s}},
        {"group text, box ticked",
         Kind::Group,
         Failure::Text,
         true,
         true,
         false,
         "，群发消息失败！\r\n周末爬山群，已删除！\r\n",
         {30s}},
        {"group picture, box clear",
         Kind::Group,
         Failure::Picture,
         false,
         false,
         false,
         "，群发图片消息失败！\r\n",
         {30s}},
        {"group picture, box ticked",
         Kind::Group,
         Failure::Picture,
         true,
         true,
         true,
         "，群发图片消息失败！\r\n" + std::string(sim::sample::kGroupHiking) + "自动备注\r\n",
         {30s}},
        {"group unreadable picture, box ticked",
         Kind::Group,
         Failure::UnreadablePicture,
         true,
         false,
         false,
         "，群发图片消息失败！\r\n",
         {30s}},
        {"friend text, box ticked",
         Kind::Friend,
         Failure::Text,
         true,
         true,
         false,
         "，好友发消息失败！\r\n林小雨，已删除！\r\n",
         {30s}},
        {"friend picture, box ticked: remarked, row kept",
         Kind::Friend,
         Failure::Picture,
         true,
         false,
         true,
         "，群发图片消息失败！\r\n" + std::string(sim::sample::kFriendLin) + "自动备注\r\n",
         {30s}},
        {"friend unreadable picture, box ticked",
         Kind::Friend,
         Failure::UnreadablePicture,
         true,
         false,
         false,
         "，群发图片消息失败！\r\n",
         {30s}},
        // No answer or a broken one says nothing of the target: the same send again after a
        // pause, never sooner than the interval.
        {"group text, no answer, box ticked",
         Kind::Group,
         Failure::Text,
         true,
         false,
         false,
         "，群发消息成功！\r\n",
         {60s, 30s},
         sim::FaultKind::Http500},
        // A reply that does not say how the send ended may stand for a delivered message:
        // counted as sent, never sent again.
        {"group picture, broken reply, box ticked",
         Kind::Group,
         Failure::Picture,
         true,
         false,
         false,
         "，可能已发送（未收到微信的回复，不再重发）\r\n",
         {30s},
         sim::FaultKind::WrongTypes},
        // A reply cut short after it showed Ret 0: sent.
        {"friend text, reply cut short, box ticked",
         Kind::Friend,
         Failure::Text,
         true,
         false,
         false,
         "，好友发消息成功！\r\n",
         {30s},
         sim::FaultKind::TruncatedBody},
    };
    // One temporary directory serves all cases. `missing` names a file that is never created,
    // which the unreadable-picture cases point at.
    const test::TempDir temp;
    const auto& dir = temp.Path();
    const std::string missing = (dir / "不在.png").string();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A file of its own for each case: a picture uploaded in this login is not uploaded
        // again, and each case's fault is meant for a fresh upload's message.
        const std::string picture = (dir / (std::to_string(&c - cases.data()) + ".png")).string();
        // The file holds the PNG signature followed by 500 filler bytes.
        std::ofstream(picture, std::ios::binary)
            << std::string("\x89PNG\r\n\x1a\n", 8) + std::string(500, 'p');
        const BroadcastSetup s = Setup(c.kind);
        // The picture marker followed by a path makes a picture content; text cases send a plain
        // string.
        const std::string content = c.failure == Failure::Text      ? "文字"
                                    : c.failure == Failure::Picture ? "[图片]" + picture
                                                                    : "[图片]" + missing;
        Prepare(c.kind, 1, {content});
        w.model.settings.SetAutoRemark(s.list, c.autoBox);
        RoundsBox(c.kind).Set("1");
        // The fault applies to one request, on the endpoint the case's content uses. The
        // unreadable case injects none, since nothing is uploaded or sent.
        if (c.failure == Failure::Text)
            w.service->InjectFault(sim::Endpoint::SendMsg, {.kind = c.fault, .ret = 1, .times = 1});
        if (c.failure == Failure::Picture)
            w.service->InjectFault(sim::Endpoint::SendMsgImg,
                                   {.kind = c.fault, .ret = 1, .times = 1});
        // Baselines are taken before the run because these records grow across cases.
        const std::size_t remarks = w.service->RemarkChanges().size();
        const std::size_t uploads = w.service->RequestsTo("webwxuploadmedia").size();
        w.window.prompt.Clear();
        w.clock.ClearWaits();

        auto broadcast = Make(c.kind);
        broadcast->SetEnabled(true);
        ASSERT_TRUE(AwaitEnd(c.kind));

        const Target& target = Targets(c.kind)[0];
        EXPECT_EQ(s.targets.Count(), c.removed ? 0u : 1u);
        const auto changes = w.service->RemarkChanges();
        // ASSERT, so the back() reads below happen only when a change was expected and made.
        ASSERT_EQ(changes.size(), remarks + (c.remarked ? 1 : 0));
        if (c.remarked) {
            EXPECT_EQ(changes.back().userName, target.userName);
            EXPECT_TRUE(IsFailedRemark(changes.back().remarkName)) << changes.back().remarkName;
        }
        std::string expected = LinesOf(c.kind).started;
        if (c.failure == Failure::UnreadablePicture) {
            EXPECT_EQ(w.service->RequestsTo("webwxuploadmedia").size(), uploads)
                << "nothing uploaded";
            expected += "图片文件无法读取，未发送：" + missing + "\r\n";
        }
        // Two recorded waits mean a retry happened: a 60 s failure pause, then the interval. The
        // retry line comes before the outcome line.
        if (c.waits.size() > 1) expected += "发送失败，60秒后重试\r\n";
        expected += target.name + c.line + LinesOf(c.kind).finished;
        EXPECT_EQ(w.Prompt(), expected);
        // A failed send is followed by the same interval wait as a successful one.
        EXPECT_EQ(w.clock.Waits(), c.waits) << "the interval follows a failed send too";
    }
}

TEST_F(BroadcastTest, PictureContentSendsTheNamedFile) {
    const test::TempDir temp;
    const auto& dir = temp.Path();
    // The path holds a space and non-ASCII characters. The bytes the service received must equal
    // the file's bytes.
    const std::string picture = (dir / "图 1.jpg").string();
    const std::string bytes = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(2000, 'j');
    std::ofstream(picture, std::ios::binary) << bytes;
    Prepare(Kind::Group, 1, {"[图片]" + picture});
    auto broadcast = Make(Kind::Group);
    w.window.groupCycles.Set("1");
    broadcast->SetEnabled(true);
    ASSERT_TRUE(AwaitEnd(Kind::Group));
    const auto images = w.service->SentImages();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].to, kGroups[0].userName);
    EXPECT_EQ(images[0].bytes, bytes);
    EXPECT_NE(w.Prompt().find("周末爬山群，群发图片成功！\r\n"), std::string::npos);
}

// Keeps only the POST entries of the service's record for `path`, starting at index `from`. This
// skips entries from earlier cases and any non-POST request to the same path.
std::vector<sim::RecordedRequest> PostsTo(const sim::Service& service, const std::string& path,
                                          std::size_t from = 0) {
    std::vector<sim::RecordedRequest> posts;
    const auto all = service.RequestsTo(path);
    for (std::size_t i = from; i < all.size(); ++i)
        if (all[i].method == "POST") posts.push_back(all[i]);
    return posts;
}

// Uploaded once for the whole broadcast, in chunks for a file over 512 KB; after a new login the
// file goes up again.
TEST_F(BroadcastTest, PictureGoesUpOnceForEveryGroup) {
    const test::TempDir temp;
    const std::string picture = (temp.Path() / "海报.jpg").string();
    std::string bytes = std::string("\xFF\xD8\xFF\xE0", 4);
    // Grows the file to exactly 1,300,000 bytes, with i % 253 varying the content. In 512 KB
    // chunks that is 524,288 + 524,288 + 251,424 bytes, so three upload POSTs.
    for (int i = 0; bytes.size() < 1'300'000; ++i) bytes.push_back(static_cast<char>(i % 253));
    std::ofstream(picture, std::ios::binary) << bytes;
    Prepare(Kind::Group, 3, {"[图片]" + picture});
    w.window.groupCycles.Set("1");
    auto broadcast = Make(Kind::Group);
    broadcast->SetEnabled(true);
    ASSERT_TRUE(AwaitEnd(Kind::Group));

    const auto images = w.service->SentImages();
    ASSERT_EQ(images.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(images[i].to, kGroups[i].userName);
        // All three sends reuse the one MediaId from the single upload.
        EXPECT_EQ(images[i].mediaId, images[0].mediaId);
        // Using == inside EXPECT_TRUE stops a failure from printing both 1.3 MB strings.
        EXPECT_TRUE(images[i].bytes == bytes);
        EXPECT_NE(w.Prompt().find(kGroups[i].name + "，群发图片成功！\r\n"), std::string::npos);
    }
    EXPECT_EQ(PostsTo(*w.service, "webwxuploadmedia").size(), 3u) << "one upload of 3 chunks";

    // A new login knows nothing of the old MediaId: the next send uploads again.
    ASSERT_TRUE(w.SignIn());
    Prepare(Kind::Group, 1, {"[图片]" + picture});
    // Off then on starts a new run from the first target of the new one-row list.
    broadcast->SetEnabled(false);
    broadcast->SetEnabled(true);
    ASSERT_TRUE(AwaitEnd(Kind::Group));
    ASSERT_EQ(w.service->SentImages().size(), 4u);
    EXPECT_NE(w.service->SentImages().back().mediaId, images[0].mediaId);
    // The first upload's three chunks plus three more for the upload after the new login.
    EXPECT_EQ(PostsTo(*w.service, "webwxuploadmedia").size(), 6u);
}

// The service refuses files over 25 MB: nothing goes up, and the group is not blamed.
TEST_F(BroadcastTest, PictureOverTwentyFiveMegabytesIsRefusedHere) {
    const test::TempDir temp;
    const std::string picture = (temp.Path() / "big.png").string();
    std::ofstream(picture, std::ios::binary) << "\x89PNG";
    // 25 * 1024 * 1024 + 1 is 26,214,401 bytes, one byte over the limit.
    std::filesystem::resize_file(picture, 25 * 1024 * 1024 + 1);  // sparse: no real 25 MB
    Prepare(Kind::Group, 1, {"[图片]" + picture});
    w.window.groupCycles.Set("1");
    // Auto remark is on, so the checks below show the refusal neither remarks nor removes the
    // group.
    w.window.groupAutoRemark.Set(true);
    auto broadcast = Make(Kind::Group);
    broadcast->SetEnabled(true);
    ASSERT_TRUE(AwaitEnd(Kind::Group));
    EXPECT_TRUE(w.service->RequestsTo("webwxuploadmedia").empty());
    EXPECT_TRUE(w.service->RemarkChanges().empty());
    EXPECT_EQ(GroupBroadcastSetup(w.model).targets.Count(), 1u);
    EXPECT_NE(w.Prompt().find("图片文件超过25MB，未发送：" + picture + "\r\n" + kGroups[0].name +
                              "，群发图片消息失败！\r\n"),
              std::string::npos)
        << w.Prompt();
}

TEST_F(BroadcastTest, FriendBroadcastWithoutLimitStartsEachRoundWithoutPauseUntilUnticked) {
    Prepare(Kind::Friend, 3, {"甲"}, {1});
    // A rounds value of 0 sets no limit; the run goes on until it is switched off.
    w.window.friendCycles.Set("0");
    w.window.friendInterval.Set("30");
    auto broadcast = Make(Kind::Friend);
    broadcast->SetEnabled(true);
    // With two friends ticked, six texts mean at least three rounds, which the RoundCount check
    // relies on.
    ASSERT_TRUE(Eventually([&] { return w.service->SentTexts().size() >= 6; }));
    broadcast->SetEnabled(false);
    ASSERT_TRUE(AwaitEnd(Kind::Friend));

    EXPECT_GE(broadcast->RoundCount(), 3);
    // Every wait is either the 30 s interval or 1 ms; no longer pause appears between rounds.
    for (const auto wait : w.clock.Waits()) EXPECT_TRUE(wait == 30s || wait == 1ms) << wait.count();
    EXPECT_EQ(w.Prompt().find("好友群发已经完成"), std::string::npos);
    EXPECT_NE(w.Prompt().find("群发好友已经停止！\r\n"), std::string::npos);
    // Row 1 was left unticked and never receives a text.
    for (const auto& [target, text] : Sent(Kind::Friend)) EXPECT_NE(target, 1u);
}

TEST_F(BroadcastTest, RetickDuringAStepWaitsForTheOldThreadAndStartsAfresh) {
    for (const Kind kind : {Kind::Group, Kind::Friend}) {
        SCOPED_TRACE(kind == Kind::Group ? "group" : "friend");
        Prepare(kind, 1, {"甲", "乙"});
        RoundsBox(kind).Set("0");
        const std::size_t before = w.service->SentTexts().size();
        // With the clock closed, each wait holds until the test steps it. Gated is the count of
        // waits entered so far.
        w.clock.SetOpen(false);
        const std::uint64_t gated = w.clock.Gated();

        auto broadcast = Make(kind);
        broadcast->SetEnabled(true);
        ASSERT_TRUE(w.clock.AwaitGated(gated + 1));  // the interval after the first send
        // The switch goes off and back on while the old thread sits in its interval after sending
        // 甲.
        broadcast->SetEnabled(false);
        broadcast->SetEnabled(true);
        // The old thread finishes its interval and ends; only then does the new run send, from
        // the first content again.
        EXPECT_EQ(w.clock.Step(), 30s);
        // At most one thread was ever blocked in the clock, so the new run did not start while the
        // old one still waited.
        EXPECT_EQ(w.clock.MaxBlocked(), 1u);

        auto sent = Sent(kind);
        sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before));
        // Two sends of the first content to the first target: one from the old run, one from the
        // new run.
        EXPECT_EQ(sent, (std::vector<std::pair<std::size_t, std::string>>{{0, "甲"}, {0, "甲"}}));

        // Switching off before opening the clock makes the released thread end instead of sending
        // on.
        broadcast->SetEnabled(false);
        w.clock.SetOpen(true);
        ASSERT_TRUE(AwaitEnd(kind));
    }
}

// The POST requests to `path` from index `from` of the service's record on.

TEST_F(BroadcastTest, SendRefusedForFrequencyIsRetriedOnTheSameTargetAfterGrowingPauses) {
    const test::TempDir temp;
    const std::string bytes = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(500, 'p');
    struct Case {
        const char* label;
        sim::Endpoint endpoint;
        std::string path;
        bool picture;
    };
    const std::vector<Case> cases = {
        {"text", sim::Endpoint::SendMsg, "webwxsendmsg", false},
        {"picture message", sim::Endpoint::SendMsgImg, "webwxsendmsgimg", true},
        {"picture upload", sim::Endpoint::UploadMedia, "webwxuploadmedia", true},
    };
    // This JSON fragment marks a request addressed to the first group.
    const std::string hiking = "\"ToUserName\":\"" + kGroups[0].userName + "\"";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A file of its own for each case: a picture uploaded in this login goes up only once.
        const std::string picture = (temp.Path() / (std::string(c.label) + ".png")).string();
        std::ofstream(picture, std::ios::binary) << bytes;
        Prepare(Kind::Group, 2, {c.picture ? "[图片]" + picture : "甲", "乙"});
        w.window.groupAutoRemark.Set(true);
        w.window.groupCycles.Set("1");
        w.window.groupInterval.Set("30");
        // Two refusals, then acceptance. That gives pauses of 60 s and 120 s, then one 30 s
        // interval after each of the two sends.
        w.service->InjectFault(c.endpoint, {.kind = sim::FaultKind::FrequencyLimit, .times = 2});
        const std::size_t requests = w.service->RequestsTo(c.path).size();
        const std::size_t texts = w.service->SentTexts().size();
        const std::size_t images = w.service->SentImages().size();
        w.window.prompt.Clear();
        w.clock.ClearWaits();

        auto broadcast = Make(Kind::Group);
        broadcast->SetEnabled(true);
        ASSERT_TRUE(AwaitEnd(Kind::Group));

        EXPECT_EQ(w.clock.Waits(), (Waits{60s, 120s, 30s, 30s}));
        // Three tries, each to the first group with its content; the third one got through.
        const auto tries = PostsTo(*w.service, c.path, requests);
        // The refused endpoint sees three POSTs for the first group. In the text case, the second
        // group's text goes to the same path, which makes four. In picture cases the second
        // content is text, so it posts elsewhere.
        ASSERT_EQ(tries.size(), c.picture ? 3u : 4u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_NE(tries[i].body.find(hiking), std::string::npos) << tries[i].body;
            if (!c.picture) {
                EXPECT_NE(tries[i].body.find("\"Content\":\"甲\""), std::string::npos);
            }
        }
        if (c.picture) {
            const auto sent = w.service->SentImages(images);
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].to, kGroups[0].userName);
            EXPECT_EQ(sent[0].bytes, bytes) << "the picture, not the service's placeholder";
        }
        auto sent = Sent(Kind::Group);
        sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(texts));
        // In picture cases the first group's send is recorded as an image, so only the second
        // group's text appears among the texts.
        EXPECT_EQ(sent, (c.picture ? std::vector<std::pair<std::size_t, std::string>>{{1, "乙"}}
                                   : std::vector<std::pair<std::size_t, std::string>>{{0, "甲"},
                                                                                      {1, "乙"}}));

        EXPECT_EQ(w.window.model.groups.Count(), 2u) << "a rate limit says nothing of the group";
        // Auto remark is on, yet no request at all goes to webwxoplog.
        EXPECT_TRUE(w.service->RequestsTo("webwxoplog").empty());
        EXPECT_EQ(w.Prompt(),
                  "群发群开始运行！\r\n"
                  "发送过于频繁，60秒后重试\r\n"
                  "发送过于频繁，120秒后重试\r\n"
                  "周末爬山群，" +
                      std::string(c.picture ? "群发图片成功！\r\n" : "群发消息成功！\r\n") +
                      "读书会，群发消息成功！\r\n群群发已经完成！\r\n");
    }
}

TEST_F(BroadcastTest, SixFrequencyRefusalsInARowStopTheBroadcastWhereItIs) {
    struct Case {
        // `backoff` is the first pause in seconds. Each later pause doubles it, up to 30 minutes.
        std::int64_t backoff;
        Waits pauses;
    };
    // Six tries leave five pauses. 60 doubles up to 960. 600 doubles to 1200, then 2400 is capped
    // at 1800 for each remaining pause.
    const std::vector<Case> cases = {
        {60, {60s, 120s, 240s, 480s, 960s}},
        {600, {600s, 1200s, 1800s, 1800s, 1800s}},  // never more than 30 minutes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.backoff);
        Prepare(Kind::Group, 2, {"甲", "乙"});
        w.window.groupAutoRemark.Set(true);
        w.window.groupCycles.Set("1");
        w.window.model.settings.SetBackoffSeconds(c.backoff);
        // No times limit, so every send is refused until ClearFaults.
        w.service->InjectFault(sim::Endpoint::SendMsg, {.kind = sim::FaultKind::FrequencyLimit});
        const std::size_t requests = w.service->RequestsTo("webwxsendmsg").size();
        const std::size_t texts = w.service->SentTexts().size();
        w.window.prompt.Clear();
        w.clock.ClearWaits();

        auto broadcast = Make(Kind::Group);
        broadcast->SetEnabled(true);
        ASSERT_TRUE(AwaitEnd(Kind::Group));

        EXPECT_EQ(w.clock.Waits(), c.pauses);
        EXPECT_EQ(w.service->RequestsTo("webwxsendmsg").size(), requests + 6);
        std::string prompt = "群发群开始运行！\r\n";
        for (const auto pause : c.pauses)
            prompt += "发送过于频繁，" + std::to_string(pause.count() / 1000) + "秒后重试\r\n";
        prompt += "周末爬山群，群发消息失败！\r\n连续6次发送过于频繁，群发群已经停止！\r\n";
        EXPECT_EQ(w.Prompt(), prompt);
        EXPECT_EQ(w.window.model.groups.Count(), 2u);
        EXPECT_TRUE(w.service->RequestsTo("webwxoplog").empty());
        // The position stays at the first group and first content, which is where Resume carries
        // on.
        EXPECT_EQ(w.model.groupRun.Position().target, 0);
        EXPECT_EQ(w.model.groupRun.Position().content, 0);

        // After the rest, a resumed run goes on with the same group and content.
        w.service->ClearFaults();
        broadcast->Resume();
        ASSERT_TRUE(AwaitEnd(Kind::Group));
        auto sent = Sent(Kind::Group);
        sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(texts));
        EXPECT_EQ(sent, (std::vector<std::pair<std::size_t, std::string>>{{0, "甲"}, {1, "乙"}}));
        EXPECT_TRUE(w.Prompt().ends_with("群群发已经完成！\r\n"));
    }
}

// A held broadcast sleeps in one wait without end, and the login alone wakes it: for weeks
// without a login it costs no wakeup, and the login costs it no delay.
TEST_F(BroadcastTest, SignOutHoldsTheBroadcastAtItsTargetUntilTheNextLogin) {
    Prepare(Kind::Group, 2, {"甲", "乙"});
    w.window.groupAutoRemark.Set(true);
    w.window.groupCycles.Set("1");
    w.window.groupInterval.Set("30");
    const std::size_t texts = w.service->SentTexts().size();
    const std::size_t requests = w.service->RequestsTo("webwxsendmsg").size();
    w.window.prompt.Clear();
    auto broadcast = Make(Kind::Group);
    domain::Running& running = w.ctx.Model().running;

    // Ended by the sync loop while the broadcast waits its interval after the first send.
    w.clock.SetOpen(false);
    const std::uint64_t gated = w.clock.Gated();
    broadcast->SetEnabled(true);
    // The first gated wait is the 30 s interval after the first send.
    ASSERT_TRUE(w.clock.AwaitGated(gated + 1));
    ASSERT_EQ(w.clock.LastWait(), 30s);
    running.SetSession(domain::SessionState::SignedOut);
    // Signing out during that interval turns the next wait, after the step, into one with no end.
    ASSERT_EQ(w.clock.Step(), Clock::kUntilStopped) << "held in a wait with no end";
    // gated + 3 would mean the worker woke and waited again; no such wait comes within 200 ms.
    EXPECT_FALSE(w.clock.AwaitGated(gated + 3, 200ms)) << "nothing looks again meanwhile";
    EXPECT_EQ(w.service->RequestsTo("webwxsendmsg").size(), requests + 1);
    // The next send is queued for the second group with the second content, and no failure was
    // reported.
    EXPECT_EQ(w.model.groupRun.Position().target, 1);
    EXPECT_EQ(w.model.groupRun.Position().content, 1);
    EXPECT_EQ(w.window.model.groups.Count(), 2u);
    EXPECT_TRUE(w.window.groupBroadcastOn.Get()) << "the box stays ticked";
    EXPECT_EQ(w.Prompt().find("失败"), std::string::npos) << w.Prompt();

    // A login still loading its lists does not end the hold; the completed one does, without
    // the test letting the held wait go: the next send is out and its interval begun.
    running.SetSession(domain::SessionState::Resuming);
    // Resuming wakes the worker once. It finds the login incomplete and holds again with no end,
    // which is the third gated wait.
    ASSERT_TRUE(w.clock.AwaitGated(gated + 3));
    EXPECT_EQ(w.clock.LastWait(), Clock::kUntilStopped);
    EXPECT_EQ(w.service->RequestsTo("webwxsendmsg").size(), requests + 1);
    running.SetSession(domain::SessionState::SignedIn);
    // SignedIn wakes it without any step. It sends to the second group and enters its 30 s
    // interval, the fourth gated wait.
    ASSERT_TRUE(w.clock.AwaitGated(gated + 4));
    EXPECT_EQ(w.clock.LastWait(), 30s);
    EXPECT_EQ(w.service->RequestsTo("webwxsendmsg").size(), requests + 2);

    w.clock.SetOpen(true);
    ASSERT_TRUE(AwaitEnd(Kind::Group));
    auto sent = Sent(Kind::Group);
    sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(texts));
    EXPECT_EQ(sent, (std::vector<std::pair<std::size_t, std::string>>{{0, "甲"}, {1, "乙"}}));
    EXPECT_EQ(w.Prompt(),
              "群发群开始运行！\r\n周末爬山群，群发消息成功！\r\n"
              "读书会，群发消息成功！\r\n群群发已经完成！\r\n");
    EXPECT_TRUE(w.service->RequestsTo("webwxoplog").empty());
}

// Besides the login, a hold ends when its list comes (rows, then ticks) and when its run ends or
// another begins, so that a restart never waits for a thread that sleeps on.
TEST_F(BroadcastTest, HeldBroadcastIsWokenByItsListAndByItsEnd) {
    w.clock.SetOpen(false);
    w.window.friendCycles.Set("1");
    w.window.friendInterval.Set("30");
    // An empty friend list leaves nothing to send, so the run holds with no end.
    Prepare(Kind::Friend, 0, {"甲"});
    const std::size_t requests = w.service->RequestsTo("webwxsendmsg").size();
    auto friends = Make(Kind::Friend);
    std::uint64_t gated = w.clock.Gated();
    friends->SetEnabled(true);
    ASSERT_TRUE(w.clock.AwaitGated(gated + 1));
    EXPECT_EQ(w.clock.LastWait(), Clock::kUntilStopped);
    Prepare(Kind::Friend, 1, {"甲"});
    // The worker wakes on its own thread after the list arrives, so the test polls for the
    // interval that follows the send.
    ASSERT_TRUE(Eventually([&] { return w.clock.LastWait() == 30s; }));
    EXPECT_EQ(w.service->RequestsTo("webwxsendmsg").size(), requests + 1);
    EXPECT_EQ(Sent(Kind::Friend).back(), (std::pair<std::size_t, std::string>{0, "甲"}));
    // Opening the clock lets the interval end, so the one-round run can finish.
    w.clock.SetOpen(true);
    ASSERT_TRUE(AwaitEnd(Kind::Friend));
    EXPECT_EQ(friends->RoundCount(), 1);

    w.clock.SetOpen(false);
    // Both rows are unticked: a list with rows but no ticks holds too.
    Prepare(Kind::Group, 2, {"甲"}, /*unticked=*/{0, 1});
    auto groups = Make(Kind::Group);
    gated = w.clock.Gated();
    groups->SetEnabled(true);
    ASSERT_TRUE(w.clock.AwaitGated(gated + 1));
    EXPECT_EQ(w.clock.LastWait(), Clock::kUntilStopped) << "nothing ticked";
    // A second start while the first run is held. The held run must give way, and the newer run
    // then holds in turn, the second gated wait.
    groups->SetEnabled(true);
    ASSERT_TRUE(w.clock.AwaitGated(gated + 2)) << "the newer run holds in its turn";
    groups->SetEnabled(false);
    EXPECT_TRUE(AwaitEnd(Kind::Group));
}

// A sign-out code that the sync check does not confirm: that attempt failed (nothing about the
// group is implied, so it is neither removed nor marked), the same send goes again after the
// failure pause, and the broadcast goes on.
TEST_F(BroadcastTest, StraySignOutCodeFailsOneGroupAndTheBroadcastGoesOn) {
    Prepare(Kind::Group, 2, {"甲", "乙"});
    w.window.groupAutoRemark.Set(true);
    w.window.groupCycles.Set("1");
    w.window.groupInterval.Set("30");
    w.window.prompt.Clear();
    const std::size_t checks = w.service->RequestsTo("synccheck").size();
    auto broadcast = Make(Kind::Group);
    // Ret 1101 once, on the first send only; every send after it is answered normally.
    w.service->InjectFault(sim::Endpoint::SendMsg,
                           {.kind = sim::FaultKind::Ret, .ret = 1101, .times = 1});
    broadcast->SetEnabled(true);
    ASSERT_TRUE(AwaitEnd(Kind::Group));

    EXPECT_FALSE(w.ctx.SessionEnded());
    // The broadcast checks the session with exactly one synccheck request, and the session is not
    // ended.
    EXPECT_EQ(w.service->RequestsTo("synccheck").size(), checks + 1) << "asked once";
    EXPECT_EQ(w.Prompt(),
              "群发群开始运行！\r\n发送失败，60秒后重试\r\n周末爬山群，群发消息成功！\r\n"
              "读书会，群发消息成功！\r\n群群发已经完成！\r\n");
    EXPECT_EQ(w.window.model.groups.Count(), 2u);
    EXPECT_TRUE(w.service->RequestsTo("webwxoplog").empty());
}

// With a few friends ticked in a long list, a round costs its sends and their intervals: the
// unticked rows cost no step and no pause.
TEST_F(BroadcastTest, LongListWithFewTickedHasNoPauseOverUntickedRows) {
    std::vector<domain::Contact> rows;
    // Rows 120, 2500 and 4999 carry the user names of kFriends 0, 1 and 2, so Sent maps them back
    // to those indexes. Every other row stays unticked.
    const std::map<std::size_t, std::size_t> ticked = {{120, 0}, {2500, 1}, {4999, 2}};
    for (std::size_t i = 0; i < 5000; ++i) {
        const auto it = ticked.find(i);
        const Target t = it != ticked.end()
                             ? kFriends[it->second]
                             : Target{"路人" + std::to_string(i), "@nobody" + std::to_string(i)};
        rows.push_back(domain::Contact{.userName = t.userName, .name = t.name});
    }
    w.window.model.friends.Clear();
    w.window.model.friends.Add(std::move(rows));
    for (const auto& [row, friendIndex] : ticked) w.window.model.friends.SetTicked(row, true);
    w.model.friendContents.Load({domain::Content::Text("甲")});
    w.window.friendCycles.Set("2");
    w.window.friendInterval.Set("30");
    const std::size_t before = w.service->SentTexts().size();
    w.clock.ClearWaits();

    auto broadcast = Make(Kind::Friend);
    broadcast->SetEnabled(true);
    ASSERT_TRUE(AwaitEnd(Kind::Friend));

    // Three ticked rows times two rounds give six interval waits; the 4997 unticked rows add none.
    EXPECT_EQ(w.clock.Waits(), Waits(6, 30s));
    auto sent = Sent(Kind::Friend);
    sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before));
    EXPECT_EQ(sent, (std::vector<std::pair<std::size_t, std::string>>{
                        {0, "甲"}, {1, "甲"}, {2, "甲"}, {0, "甲"}, {1, "甲"}, {2, "甲"}}));
    EXPECT_EQ(broadcast->RoundCount(), 2);
}

// A service that cannot be reached, or answers with errors, costs one request per pause: the
// same send again after a pause that doubles up to 30 minutes and is never shorter than the
// interval, one line per pause, and no other target is tried meanwhile.
TEST_F(BroadcastTest, UnreachableServiceCostsOneRequestPerIntervalBackingOff) {
    struct Case {
        const char* label;
        sim::FaultKind fault;
        std::string interval;
        Waits pauses;
    };
    // Each pause is the larger of the interval and a backoff that doubles from 60 s, capped at
    // 1800 s. With interval 600, backoffs 60, 120, 240 and 480 each become 600, then 960 stands,
    // then 1920 and 3840 are capped at 1800.
    const std::vector<Case> cases = {
        {"HTTP 500", sim::FaultKind::Http500, "1", {60s, 120s, 240s, 480s, 960s, 1800s, 1800s}},
        {"interval longer than the first pauses",
         sim::FaultKind::Http500,
         "600",
         {600s, 600s, 600s, 600s, 960s, 1800s, 1800s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Prepare(Kind::Friend, 3, {"甲"});
        w.window.friendCycles.Set("0");
        w.window.friendInterval.Set(c.interval);
        w.service->InjectFault(sim::Endpoint::SendMsg, {.kind = c.fault});
        const std::size_t requests = w.service->RequestsTo("webwxsendmsg").size();
        w.window.prompt.Clear();
        w.clock.SetOpen(false);
        const std::uint64_t gated = w.clock.Gated();

        auto broadcast = Make(Kind::Friend);
        broadcast->SetEnabled(true);
        ASSERT_TRUE(w.clock.AwaitGated(gated + 1));
        w.clock.ClearWaits();
        // The first pause is read with LastWait; each later one is the wait Step reports after
        // releasing the current pause.
        Waits pauses{w.clock.LastWait()};
        for (std::size_t i = 1; i < c.pauses.size(); ++i) {
            // One request per pause, never more.
            EXPECT_EQ(w.service->RequestsTo("webwxsendmsg").size(), requests + i);
            const auto next = w.clock.Step();
            ASSERT_TRUE(next.has_value());
            pauses.push_back(*next);
        }
        EXPECT_EQ(pauses, c.pauses);
        const auto tries = PostsTo(*w.service, "webwxsendmsg", requests);
        // Every retry goes to the first friend; no other target is tried meanwhile.
        for (const auto& t : tries)
            EXPECT_NE(t.body.find(kFriends[0].userName), std::string::npos) << "the same target";

        // Switch off before opening the clock, then clear the faults so the next case starts
        // clean.
        broadcast->SetEnabled(false);
        w.clock.SetOpen(true);
        ASSERT_TRUE(AwaitEnd(Kind::Friend));
        w.service->ClearFaults();
        std::string lines;
        for (const auto pause : c.pauses)
            lines += "发送失败，" + std::to_string(pause.count() / 1000) + "秒后重试\r\n";
        EXPECT_NE(w.Prompt().find(lines), std::string::npos) << w.Prompt();
        EXPECT_EQ(w.Prompt().find("好友发消息失败"), std::string::npos);
        EXPECT_EQ(w.window.model.friends.Count(), 3u);
    }
}

// A send whose request went out and got no reply that says how it ended counts as sent: the
// next target follows, and the target never gets it twice; a reply that showed Ret 0 before it
// broke off is a sent message. Every send's intent is kept, with the id it goes out with, before
// the request.
TEST_F(BroadcastTest, SendWithoutAnAnswerIsNeverSentTwice) {
    struct Case {
        const char* label;
        sim::Fault fault;
        bool delivered;  // the service took the first send
        std::string line;
    };
    const std::vector<Case> cases = {
        {"taken, then the connection cut",
         {.kind = sim::FaultKind::CutAfterEffect, .times = 1},
         true,
         "，可能已发送（未收到微信的回复，不再重发）\r\n"},
        {"connection closed before the service acted",
         {.kind = sim::FaultKind::CloseConnection, .times = 1},
         false,
         "，可能已发送（未收到微信的回复，不再重发）\r\n"},
        {"reply cut right after Ret 0",
         {.kind = sim::FaultKind::TruncatedBody, .times = 1, .cutAt = 30},
         true,
         "，好友发消息成功！\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Prepare(Kind::Friend, 3, {"甲"});
        RoundsBox(Kind::Friend).Set("1");
        w.service->InjectFault(sim::Endpoint::SendMsg, c.fault);
        const std::size_t before = w.service->SentTexts().size();
        const std::size_t requests = w.service->RequestsTo("webwxsendmsg").size();
        w.window.prompt.Clear();

        std::vector<BroadcastSend> intents;
        auto broadcast = Make(Kind::Friend);
        // The keeper records every intent and allows each send by returning true.
        broadcast->SetIntentKeeper([&](const BroadcastSend& send) {
            intents.push_back(send);
            return true;
        });
        broadcast->SetEnabled(true);
        ASSERT_TRUE(AwaitEnd(Kind::Friend));

        std::map<std::string, int> received;
        for (const sim::SentText& t : w.service->SentTexts(before)) ++received[t.to];
        // Whether the first friend got the text depends on whether the service took it; each other
        // friend gets exactly one.
        EXPECT_EQ(received[kFriends[0].userName], c.delivered ? 1 : 0);
        EXPECT_EQ(received[kFriends[1].userName], 1);
        EXPECT_EQ(received[kFriends[2].userName], 1);
        // One request per target: none was tried again.
        const auto posts = PostsTo(*w.service, "webwxsendmsg", requests);
        ASSERT_EQ(posts.size(), 3u);
        ASSERT_EQ(intents.size(), 3u);
        // Intents and posts pair by order: the i-th request must carry the i-th intent's
        // ClientMsgId.
        for (std::size_t i = 0; i < posts.size(); ++i) {
            EXPECT_FALSE(intents[i].clientMsgId.empty());
            EXPECT_NE(posts[i].body.find("\"ClientMsgId\":\"" + intents[i].clientMsgId + "\""),
                      std::string::npos)
                << "the request carries the id kept with its intent";
        }
        EXPECT_NE(w.Prompt().find(kFriends[0].name + c.line), std::string::npos) << w.Prompt();
        w.service->ClearFaults();
    }
}

// Nothing goes out whose intent could not be kept: the broadcast says so once and tries again
// until it can, and then sends each target once.
TEST_F(BroadcastTest, SendWhoseIntentCannotBeKeptWaits) {
    Prepare(Kind::Group, 2, {"甲"});
    RoundsBox(Kind::Group).Set("1");
    IntervalBox(Kind::Group).Set("7");  // apart from the waits for the intent
    const std::size_t before = w.service->SentTexts().size();
    w.window.prompt.Clear();
    w.clock.ClearWaits();
    // The keeper refuses twice. At each refusal it records how many texts have gone out, which
    // must still be 0.
    int refusals = 2;
    std::size_t sentWhileRefused = 0;
    auto broadcast = Make(Kind::Group);
    broadcast->SetIntentKeeper([&](const BroadcastSend&) {
        if (refusals == 0) return true;
        --refusals;
        sentWhileRefused = w.service->SentTexts().size() - before;
        return false;
    });
    broadcast->SetEnabled(true);
    ASSERT_TRUE(AwaitEnd(Kind::Group));
    EXPECT_EQ(sentWhileRefused, 0u);
    EXPECT_EQ(Sent(Kind::Group).size() - before, 2u);
    const std::string prompt = w.Prompt();
    const Waits waits = w.clock.Waits();
    // Exactly two kIntentRecheck waits, one for each refusal.
    EXPECT_EQ(std::count(waits.begin(), waits.end(), kIntentRecheck), 2)
        << ::testing::PrintToString(waits);
    const std::string paused = "磁盘空间不足，已暂停发送\r\n";
    ASSERT_NE(prompt.find(paused), std::string::npos) << prompt;
    // A second search past the first match finds no other paused line.
    EXPECT_EQ(prompt.find(paused, prompt.find(paused) + 1), std::string::npos) << "said once";
    EXPECT_NE(prompt.find("记录已可写入，继续发送\r\n"), std::string::npos) << prompt;
}

TEST(RandomAlnumTextTest, DrawsFromEveryClass) {
    // 200 draws of 3 characters give 600 characters. Each is classed as a digit (0), upper case
    // (1) or, being alphanumeric, lower case (2), and all three classes must appear.
    std::set<int> classes;
    for (int i = 0; i < 200; ++i) {
        const std::string text = RandomAlnumText(3);
        ASSERT_EQ(text.size(), 3u);
        for (const char ch : text) {
            ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(ch))) << text;
            classes.insert(std::isdigit(static_cast<unsigned char>(ch))   ? 0
                           : std::isupper(static_cast<unsigned char>(ch)) ? 1
                                                                          : 2);
        }
    }
    EXPECT_EQ(classes.size(), 3u);
}

}  // namespace
}  // namespace wxp::marketing
