/*
 * Checks the one-line texts NoticeLine makes from notices, each ending in CRLF, and the kind
 * queries Is and As of a Notice. The cases cover transport failure kinds, the two broadcast lists,
 * the picture-or-text flag, daily limits with their setting names and values, and refused
 * settings.
 */
#include "views/notice_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wxp::views {
namespace {

namespace n = domain::notice;
using domain::BroadcastList;

// The lines whose words depend on the values a notice carries: the list a broadcast works on,
// a picture or a text, a transport failure's kind, and a refused setting as it was typed.
TEST(NoticeTextTest, ValuesOfANoticeChooseItsWords) {
    struct Case {
        domain::Notice notice;
        std::string line;
    };
    // A failure of kind Other shows its message as given; an empty message falls back to a fixed
    // unknown-error text. Refused and name-mismatch failures get their own words, whatever their
    // message.
    const std::vector<Case> cases = {
        {n::ServiceUnreachable{TransportFailure::Refused, "Connection refused"},
         "无法连接微信服务器：连接被拒绝\r\n"},
        {n::ServiceUnreachable{TransportFailure::CertificateNameMismatch, "x"},
         "无法连接微信服务器：证书与主机名不符\r\n"},
        {n::ServiceUnreachable{TransportFailure::Other, "SSL connect error"},
         "无法连接微信服务器：SSL connect error\r\n"},
        {n::ServiceUnreachable{TransportFailure::Other, ""}, "无法连接微信服务器：未知错误\r\n"},
        {n::ContactsLoaded{12, 3}, "加载完成！共计：12个好友，3个群\r\n"},
        {n::BroadcastSent{BroadcastList::Group, "老客户群", false}, "老客户群，群发消息成功！\r\n"},
        {n::BroadcastSent{BroadcastList::Friend, "林小雨", false}, "林小雨，好友发消息成功！\r\n"},
        {n::BroadcastSendFailed{BroadcastList::Friend, "林小雨", true},
         "林小雨，群发图片消息失败！\r\n"},
        {n::BroadcastFinished{BroadcastList::Friend}, "好友群发已经完成！\r\n"},
        {n::BroadcastRemarkLimit{BroadcastList::Group, "RemarkDailyLimit", 5},
         "今日上限已到（RemarkDailyLimit=5），群发群的自动备注暂停到明天\r\n"},
        {n::AnswerDailyLimit{"TextDailyLimit", 200},
         "今日上限已到（TextDailyLimit=200），自动回复暂停到明天\r\n"},
        {n::SendFailedPause{30}, "发送失败，30秒后重试\r\n"},
        {n::SettingRefused{domain::Setting::FriendRounds, "a\nb"},
         "群发好友的循环次数“a?b”无效：请填写不小于0的整数\r\n"},
        {n::KeptSettingRefused{domain::Setting::GroupInterval, "0"},
         "运行状态文件中的GroupInterval“0”无效，已使用默认值\r\n"},
    };
    // The refused setting typed as a, newline, b shows its line break as a question mark, so each
    // notice stays on one line.
    for (const Case& c : cases) EXPECT_EQ(NoticeLine(c.notice), c.line);
}

TEST(NoticeTextTest, ANoticeTellsItsKind) {
    const domain::Notice notice = n::GroupAdded{"新群"};
    EXPECT_TRUE(notice.Is<n::GroupAdded>());
    EXPECT_FALSE(notice.Is<n::GroupInviteSent>());
    // The ASSERT stops the test before the next line dereferences a null result.
    ASSERT_NE(notice.As<n::GroupAdded>(), nullptr);
    EXPECT_EQ(notice.As<n::GroupAdded>()->group, "新群");
    // As for a kind the notice does not hold gives nullptr rather than failing.
    EXPECT_EQ(notice.As<n::GroupInviteSent>(), nullptr);
}

}  // namespace
}  // namespace wxp::views
