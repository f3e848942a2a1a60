#include "state/notice_text.h"

namespace wxp::state {

using domain::NoticeKind;

std::string NoticeLine(const domain::Notice& n) {
    switch (n.kind) {
        case NoticeKind::RedirectRefused:
            return "登录跳转地址不属于微信服务器，已拒绝：" + n.subject + "\r\n";
        case NoticeKind::ConfirmOnPhone:
            return "请点击手机微信上登录\r\n";
        case NoticeKind::PushLoginAsked:
            return "请在手机上确认登录\r\n";
        case NoticeKind::LoginFailed:
            return "登录失败，请重试！\r\n";
        case NoticeKind::LoginSucceeded:
            return "登录成功\r\n";
        case NoticeKind::LoginResumed:
            return "已恢复上次的登录\r\n";
        case NoticeKind::LoadingContacts:
            return "开始加载好友和群信息\r\n";
        case NoticeKind::ContactsLoadFailed:
            return "好友列表加载失败，稍后自动重试\r\n";
        case NoticeKind::ContactsLoaded:
            return "加载完成！共计：" + std::to_string(n.first) + "个好友，" +
                   std::to_string(n.second) + "个群\r\n";
        case NoticeKind::GroupAdded:
            return "新增群：" + n.subject + "\r\n";
        case NoticeKind::SignedOut:
            return "退出微信，如果需要请重新登录！\r\n";
        case NoticeKind::ServiceUnreachable:
            return "无法连接微信服务器：" + n.subject + "\r\n";
        case NoticeKind::ServiceReachable:
            return "已重新连接微信服务器\r\n";
        case NoticeKind::AutoReplyStarted:
            return "开始运行！\r\n";
        case NoticeKind::AutoReplyStopped:
            return "已经停止！\r\n";
        case NoticeKind::AutoReplyNeedsLogin:
            return "请先扫描二维码登录！\r\n";
        case NoticeKind::GroupInviteSent:
            return "邀请加入" + n.subject + "成功！间隔20秒\r\n";
        case NoticeKind::GroupInviteFailed:
            return "邀请加入" + n.subject + "失败！\r\n";
        case NoticeKind::FriendAutoAccepted:
            return "自动添加好友！\r\n";
        case NoticeKind::AnswerSent:
            return "发送消息！\r\n";
        case NoticeKind::KeywordInviteDone:
            return "完成邀请入群！\r\n";
        case NoticeKind::WholeTextInviteDone:
            return "邀请入群！\r\n";
        case NoticeKind::AnswerDailyLimit:
            return "今日上限已到（" + n.subject + "=" + std::to_string(n.first) +
                   "），自动回复暂停到明天\r\n";
        case NoticeKind::AnswerRetryUnreachable:
            return "无法连接微信服务器，" + std::to_string(n.first) + "秒后重试\r\n";
        case NoticeKind::StoreUnreadable:
            return "数据库文件 mdb.mdb 无法打开（不是本程序的数据库或已损坏），文件未做任何改动，"
                   "营销流程和群发内容为空\r\n";
        case NoticeKind::StoreNotCreated:
            return "数据库文件 mdb.mdb 无法创建，营销流程和群发内容不能保存\r\n";
        case NoticeKind::StoreWriteFailed:
            return "数据库写入失败，本次操作未保存\r\n";
    }
    return {};
}

}  // namespace wxp::state
