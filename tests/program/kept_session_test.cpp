// A restart goes on with the signed-in session kept in the data directory: resumed without the
// phone while it lives, confirmed on the phone without a scan once it has expired, and a QR
// code only when neither works.

#include <sys/stat.h>

#include <filesystem>

#include "headless_world.h"
#include "program/session_keeper.h"
#include "sim/account.h"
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
    EXPECT_GT(world.program->Window().friendList.RowCount(), 0u);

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

}  // namespace
}  // namespace wxp::program::testing
