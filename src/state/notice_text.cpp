/*
 * Turns domain notices into the text lines reported to the user, each ending in "\r\n". NoticeLine
 * switches on the notice kind and builds the line from the notice's subject, detail and two
 * numbers, whose meaning varies per kind. Often first selects the group or friend broadcast, while
 * second carries a count, a number of seconds or a picture flag. Small helpers give the setting's
 * box name, its state-file key and its rule for refused settings. Shown cuts a refused value down
 * before it is printed.
 */
#include "state/notice_text.h"

#include "domain/settings.h"

namespace wxp::state {

using domain::NoticeKind;

namespace {

// The page and box a setting is typed in.
std::string SettingBox(std::int64_t setting) {
    // The integer is cast to domain::Setting, and a value matching none of the four cases falls
    // through to the generic name below.
    switch (static_cast<domain::Setting>(setting)) {
        case domain::Setting::GroupInterval:
            return "群发群的发送间隔时间";
        case domain::Setting::GroupRounds:
            return "群发群的循环次数";
        case domain::Setting::FriendInterval:
            return "群发好友的发送间隔时间";
        case domain::Setting::FriendRounds:
            return "群发好友的循环次数";
    }
    return "设置";
}

// The key shown in the KeptSettingRefused line. The rounds settings are spelled with "Cycles"
// here, and unknown values give "?".
std::string_view SettingKey(std::int64_t setting) {
    switch (static_cast<domain::Setting>(setting)) {
        case domain::Setting::GroupInterval:
            return "GroupInterval";
        case domain::Setting::GroupRounds:
            return "GroupCycles";
        case domain::Setting::FriendInterval:
            return "FriendInterval";
        case domain::Setting::FriendRounds:
            return "FriendCycles";
    }
    return "?";
}

std::string_view SettingRule(std::int64_t setting) {
    // Interval settings ask for whole seconds of at least 1, while the other settings accept any
    // whole number from 0.
    return domain::IsInterval(static_cast<domain::Setting>(setting)) ? "请填写不小于1的整数秒"
                                                                     : "请填写不小于0的整数";
}

// A refused value as typed, but short and with no control characters: it may be anything, and
// the line also goes to a terminal.
std::string Shown(std::string_view text) {
    // The limit counts bytes, not characters, and the cut may overshoot it to finish a multibyte
    // UTF-8 character.
    constexpr std::size_t kLongest = 32;
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Cut only before the first byte of a character.
        if (shown.size() >= kLongest && (byte & 0xC0) != 0x80) return shown + "…";
        // Bytes below 0x20 and DEL become '?', so a pasted tab or line break cannot split the
        // one-line message.
        shown += byte < 0x20 || byte == 0x7F ? '?' : text[i];
    }
    return shown;
}

bool IsGroup(std::int64_t list) {
    // Any list value other than Group, including values outside the enum, counts as the friend
    // list.
    return static_cast<domain::BroadcastList>(list) == domain::BroadcastList::Group;
}

std::string WorkName(std::int64_t list) {
    return IsGroup(list) ? "群发群" : "群发好友";
}

std::string SentLine(const domain::Notice& n, bool ok) {
    // A nonzero second number marks a picture send, whose wording is the same for both lists.
    // Otherwise the wording depends on the list in first.
    if (n.second != 0)
        return n.subject + (ok ? "，群发图片成功！\r\n" : "，群发图片消息失败！\r\n");
    if (IsGroup(n.first)) return n.subject + (ok ? "，群发消息成功！\r\n" : "，群发消息失败！\r\n");
    return n.subject + (ok ? "，好友发消息成功！\r\n" : "，好友发消息失败！\r\n");
}

// Shared by the broadcast and remark limits: subject names the limit, second holds its value, and
// who names what pauses.
std::string DailyLimit(const domain::Notice& n, const std::string& who) {
    return "今日上限已到（" + n.subject + "=" + std::to_string(n.second) + "），" + who +
           "暂停到明天\r\n";
}

}  // namespace

std::string NoticeLine(const domain::Notice& n) {
    switch (n.kind) {
        case NoticeKind::Instructions:
            // Adjacent literals join into one two-line instruction text.
            return "请先扫描上面的二维码登录您的微信\r\n"
                   "然后将自动营销、群发群、群发好友设置好后点击\"开始自动营销\"按钮，"
                   "软件开始自动挂机运行\r\n";
        case NoticeKind::DemoRestarted:
            return "演示服务已重新启动，请重新扫码\r\n";
        case NoticeKind::CaFileUnreadable:
            return "证书文件无法读取：" + n.subject + "，只使用系统证书\r\n";
        case NoticeKind::CpuAffinityRefused:
            return "无法将程序绑定到处理器 " + n.subject + "，使用全部处理器\r\n";
        case NoticeKind::MetricsServerFailed:
            return "运行指标服务无法启动：" + n.subject + "\r\n";
        case NoticeKind::FriendCountsUnreadable:
            return "历史记录无法读取，今日每位好友的群发次数从零算起\r\n";
        case NoticeKind::HistoryUnopenable:
            return "历史记录无法打开：" + n.subject + "\r\n";
        case NoticeKind::HistoryWriteFailed:
            return "历史记录无法写入：" + n.subject + "\r\n";
        case NoticeKind::StateFileUnreadable:
            return "运行状态文件无法读取，已使用默认值：" + n.subject + "（" + n.detail + "）\r\n";
        case NoticeKind::SessionFileUnreadable:
            return "登录状态文件无法读取，已删除：" + n.subject + "（" + n.detail + "）\r\n";
        case NoticeKind::ScanCommandFailed:
            return "无法运行 OnScanNeeded 程序：" + n.subject + "（" + n.detail + "）\r\n";
        case NoticeKind::WorkResumed:
            return "已恢复上次的运行状态\r\n";
        case NoticeKind::KeptPositionOutOfRange:
            // first selects which broadcast's saved position was out of range.
            return "保存的" + WorkName(n.first) + "位置超出范围，从本轮开头继续\r\n";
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
            // first is the friend count and second the group count.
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
            // The twenty-second interval is fixed text here; nothing in this function waits.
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
            // Unlike DailyLimit, the answer limit carries its value in first.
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
        case NoticeKind::BroadcastStarted:
            return WorkName(n.first) + "开始运行！\r\n";
        case NoticeKind::BroadcastStopped:
            return WorkName(n.first) + "已经停止！\r\n";
        case NoticeKind::BroadcastFinished:
            return IsGroup(n.first) ? "群群发已经完成！\r\n" : "好友群发已经完成！\r\n";
        case NoticeKind::BroadcastSent:
            return SentLine(n, true);
        case NoticeKind::BroadcastSendFailed:
            return SentLine(n, false);
        case NoticeKind::BroadcastTargetRemoved:
            return n.subject + "，已删除！\r\n";
        case NoticeKind::BroadcastTargetRemarked:
            return n.subject + "自动备注\r\n";
        case NoticeKind::BroadcastRateLimitStop:
            return "连续6次发送过于频繁，" + WorkName(n.first) + "已经停止！\r\n";
        case NoticeKind::BroadcastQuietHours:
            return "静默时段，" + WorkName(n.first) + "在" + n.subject + "后继续\r\n";
        case NoticeKind::BroadcastDailyLimit:
            return DailyLimit(n, WorkName(n.first));
        case NoticeKind::BroadcastRemarkLimit:
            return DailyLimit(n, WorkName(n.first) + "的自动备注");
        case NoticeKind::RateLimitPause:
            // Both pauses carry their delay, in seconds, in second.
            return "发送过于频繁，" + std::to_string(n.second) + "秒后重试\r\n";
        case NoticeKind::SendFailedPause:
            return "发送失败，" + std::to_string(n.second) + "秒后重试\r\n";
        case NoticeKind::PictureUnreadable:
            return "图片文件无法读取，未发送：" + n.subject + "\r\n";
        case NoticeKind::PictureTooLarge:
            return "图片文件超过25MB，未发送：" + n.subject + "\r\n";
        case NoticeKind::SettingRefused:
            // The refused value goes through Shown because it is whatever was typed. The setting
            // number in first picks the box name and the rule.
            return SettingBox(n.first) + "“" + Shown(n.subject) + "”无效：" +
                   std::string(SettingRule(n.first)) + "\r\n";
        case NoticeKind::KeptSettingRefused:
            return "运行状态文件中的" + std::string(SettingKey(n.first)) + "“" + Shown(n.subject) +
                   "”无效，已使用默认值\r\n";
    }
    // Reached only for a kind value outside the enum; the caller gets an empty line.
    return {};
}

}  // namespace wxp::state
