// A restart goes on with the signed-in session kept in the data directory: resumed without the
// phone while it lives, confirmed on the phone without a scan once it has expired, and a QR
// code only when neither works.

#include <sys/stat.h>

#include <filesystem>

#include "data/atomic_file.h"
#include "headless_world.h"
#include "program/session_keeper.h"
#include "runtime/runtime.h"
#include "runtime/workers.h"
#include "sim/account.h"
#include "support/temp_dir.h"
#include "support/test_clocks.h"
#include "views/window_state.h"
#include "wechat/session_file.h"

namespace wxp::program::testing {
namespace {

// The kept session is what these tests are about; other tests sign in with a scan every start.
const std::string kKeepSession = "[app]\nKeepSession=true\n";

struct KeptSession : ::testing::Test {
    std::filesystem::path File() const { return world.dir.Path() / kSessionFileName; }
    bool FileKept() const { return std::filesystem::exists(File()); }
    std::size_t QrRequests() const { return world.service->RequestsTo("/jslogin").size(); }

    // Signs in with a scan, waits for the file and ends the program.
    void SignInAndStop() {
        world.Run();
        world.SignIn();
        ASSERT_TRUE(Eventually([&] { return FileKept(); }));
        world.Stop();
    }

    HeadlessWorld world{kKeepSession};
};

TEST_F(KeptSession, ALiveSessionIsResumedWithoutAQrCodeAndSyncsOn) {
    SignInAndStop();
    struct stat info {};
    ASSERT_EQ(::stat(File().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const std::size_t qrBefore = QrRequests();
    world.Restart(kKeepSession);
    world.Run();
    ASSERT_TRUE(world.OutputHas("已恢复上次的登录")) << world.Output();
    ASSERT_TRUE(world.OutputHas("加载完成！共计：")) << world.Output();
    EXPECT_GT(world.window->model.friends.Count(), 0u);

    world.service->QueueFriendText(std::string(sim::sample::kFriendTom), "恢复后的消息");
    EXPECT_TRUE(world.OutputHas("\tTom Lee\t收到消息\t恢复后的消息\t")) << world.Output();
    EXPECT_EQ(QrRequests(), qrBefore);
    EXPECT_EQ(world.Output().find("qr\t"), std::string::npos);
}

TEST_F(KeptSession, AnExpiredSessionIsConfirmedOnThePhoneWithoutAScan) {
    SignInAndStop();
    world.service->ExpireSession();
    const std::size_t qrBefore = QrRequests();
    world.Restart(kKeepSession);
    world.Run();
    ASSERT_TRUE(world.OutputHas("请在手机上确认登录")) << world.Output();
    ASSERT_TRUE(Eventually([&] { return world.service->PushPending(); }));
    ASSERT_TRUE(world.service->ConfirmPush());
    ASSERT_TRUE(world.OutputHas("登录成功")) << world.Output();
    ASSERT_TRUE(Eventually([&] { return world.runner->LoginsHandled() > 0; }));
    EXPECT_TRUE(world.service->SignedIn());
    EXPECT_EQ(QrRequests(), qrBefore);
    // The new login's credentials replace the expired ones in the file.
    const auto saved = wechat::ReadSessionFile(File().string());
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->credentials.Sid, world.program->Session().Sid());
}

// Signed out on the phone: neither the session nor a push login comes back.
TEST_F(KeptSession, ARefusedPushLoginFallsBackToTheQrCodeAndDropsTheFile) {
    SignInAndStop();
    world.service->SignOut();
    world.Restart(kKeepSession);
    world.Run();
    ASSERT_TRUE(world.OutputHas("qr\t")) << world.Output();
    EXPECT_FALSE(world.service->PushPending());
    EXPECT_TRUE(Eventually([&] { return !FileKept(); }));
    EXPECT_EQ(world.Output().find("请在手机上确认登录"), std::string::npos);
}

// A kept file that cannot be used (a member of another type, a device in its place, leftovers
// of a write cut short) never stops the start: the file goes, one line says so, and a QR code
// follows.
TEST_F(KeptSession, AnUnreadableFileIsDeletedAndAQrCodeFollows) {
    SignInAndStop();
    const std::string whole = *ReadWholeFile(File().string(), kSmallFileLimit);
    const std::size_t version = whole.find("\"version\": 1");
    ASSERT_NE(version, std::string::npos);
    // What a write that was cut short leaves: the same secrets under a temporary name.
    const std::filesystem::path leftover = world.dir.Path() / "session.json.Ab12Cd";
    ASSERT_TRUE(WriteFileAtomically(leftover.string(), whole));

    struct Case {
        const char* name;
        std::string text;  // empty: a link to /dev/zero
        const char* problem;
    };
    const Case cases[] = {
        {"version as text", std::string(whole).replace(version, 12, "\"version\": \"1\""),
         "unknown version"},
        {"endless device", "", "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(File());
        if (c.text.empty()) {
            std::filesystem::create_symlink("/dev/zero", File());
        } else {
            ASSERT_TRUE(WriteFileAtomically(File().string(), c.text));
        }
        world.Restart(kKeepSession);
        world.Run();
        ASSERT_TRUE(world.OutputHas("qr\t")) << world.Output();
        EXPECT_TRUE(world.OutputHas("登录状态文件无法读取，已删除：" + File().string() + "（" +
                                    c.problem + "）\n"))
            << world.Output();
        EXPECT_FALSE(FileKept() || std::filesystem::is_symlink(File()));
        EXPECT_FALSE(std::filesystem::exists(leftover)) << "removed at the start";
        world.Stop();
    }
}

// The phone never answers the push: the usual expiry brings the QR code.
TEST_F(KeptSession, AnUnansweredPushLoginEndsInAQrCode) {
    SignInAndStop();
    world.service->ExpireSession();
    const std::size_t qrBefore = QrRequests();
    world.Restart(kKeepSession);
    world.Run();
    ASSERT_TRUE(Eventually([&] { return world.service->PushPending(); }));
    ASSERT_TRUE(world.service->Expire());
    ASSERT_TRUE(Eventually([&] { return QrRequests() > qrBefore; }));
    world.SignIn();
}

TEST_F(KeptSession, ASignOutDeletesTheFile) {
    world.Run();
    world.SignIn();
    ASSERT_TRUE(Eventually([&] { return FileKept(); }));
    world.service->SignOut();
    EXPECT_TRUE(Eventually([&] { return !FileKept(); }));
    EXPECT_TRUE(world.OutputHas("退出微信"));
}

TEST_F(KeptSession, KeepSessionOffWritesNoFileAndDropsAnOldOne) {
    SignInAndStop();
    world.Restart("[app]\nKeepSession=false\n");
    world.Run();
    ASSERT_TRUE(world.OutputHas("qr\t")) << world.Output();
    EXPECT_FALSE(FileKept());
    world.SignIn(world.runner->LoginsHandled());
    world.Stop();
    EXPECT_FALSE(FileKept());
}

// The session file follows a working session without a network: the keeper hears the
// session's events and the test moves the clock. A write shows as a new file (it is replaced
// whole), so its inode tells a write from none.
struct SessionWrites : ::testing::Test {
    SessionWrites() {
        session.SetWebHost("wx.qq.com");
        session.SetCredentials({"1001", "sid-1", "@skey-1", "ticket-1", ""});
        session.SetSyncKeyText("1_100");
        session.CookieJar().Replace("wxuin=1001; webwx_data_ticket=a");
    }
    std::filesystem::path File() const { return dir.Path() / kSessionFileName; }
    ino_t Inode() const {
        struct stat info {};
        return ::stat(File().c_str(), &info) == 0 ? info.st_ino : 0;
    }
    mode_t Mode() const {
        struct stat info {};
        return ::stat(File().c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
    }
    std::string KeptSyncKey() const {
        const auto saved = wechat::ReadSessionFile(File().string());
        return saved ? saved->syncKey : "";
    }
    // A sync check answered after `elapsed` more time.
    void CheckAfter(std::chrono::seconds elapsed) {
        clock.Advance(elapsed);
        keeper.OnSyncCheck(clock.Now());
    }

    test::TempDir dir;
    test::ManualClock clock;
    domain::Model model;
    views::WindowState window{model};
    runtime::Workers workers{clock};
    runtime::Runtime runtime{clock, model, workers};
    wechat::WebSession session;
    wechat::WeChatContext ctx{session, {}, runtime};
    SessionKeeper keeper{ctx, File()};
};

// A login writes at once; later changes at most once a minute, counted from the last write;
// checks that find nothing new write nothing; the shutdown write takes what is newest.
TEST_F(SessionWrites, ChangesAreWrittenAtMostOnceAMinuteAndAtShutdown) {
    using std::chrono::seconds;
    keeper.WriteNow();
    EXPECT_EQ(Inode(), 0u) << "nothing before a login";

    keeper.OnLoginCompleted({});
    const ino_t login = Inode();
    ASSERT_NE(login, 0u);
    EXPECT_EQ(Mode(), 0600u);

    session.SetSyncKeyText("1_101");
    CheckAfter(seconds(1));
    CheckAfter(seconds(58));
    EXPECT_EQ(Inode(), login) << "held until a minute after the last write";
    EXPECT_EQ(KeptSyncKey(), "1_100");
    CheckAfter(seconds(1));
    const ino_t minute = Inode();
    EXPECT_NE(minute, login);
    EXPECT_EQ(KeptSyncKey(), "1_101");
    CheckAfter(seconds(90));
    CheckAfter(seconds(90));
    EXPECT_EQ(Inode(), minute) << "no change, no write";

    session.CookieJar().Merge("webwx_data_ticket=b");
    session.SetSyncKeyText("1_102");
    CheckAfter(seconds(1));
    const ino_t late = Inode();
    EXPECT_NE(late, minute) << "the last write was minutes ago";
    session.SetSyncKeyText("1_103");
    CheckAfter(seconds(30));
    EXPECT_EQ(Inode(), late);
    keeper.WriteNow();  // the program's shutdown
    EXPECT_NE(Inode(), late);
    EXPECT_EQ(Mode(), 0600u);
    const auto saved = wechat::ReadSessionFile(File().string());
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->syncKey, "1_103");
    EXPECT_NE(saved->cookies.find("webwx_data_ticket=b"), std::string::npos);
    const ino_t shutdown = Inode();
    keeper.WriteNow();
    EXPECT_EQ(Inode(), shutdown);
}

// The wall clock set back (a time server, a suspended laptop's skew) must not hold the file
// back until the clock has caught up with the last write.
TEST_F(SessionWrites, AClockSetBackDoesNotHoldWritesBack) {
    keeper.OnLoginCompleted({});
    const ino_t login = Inode();
    session.SetSyncKeyText("1_101");
    keeper.OnSyncCheck(clock.Now() - std::chrono::hours(2));
    EXPECT_NE(Inode(), login);
    EXPECT_EQ(KeptSyncKey(), "1_101");
}

}  // namespace
}  // namespace wxp::program::testing
