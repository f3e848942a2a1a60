/*
 * Words every notice kind as one prompt line ending in CRLF. NoticeLine visits the notice's
 * variant and dispatches to the Line overload for its alternative; the overloads are grouped by
 * area: start and files, login, answering, the store, broadcasts, pauses and settings. Small
 * helpers keep shared wording in one place: WorkName and SentLine choose the group or friend
 * phrasing, and DailyLimit formats a reached cap with its key. SettingBox, SettingKey and
 * SettingRule name a refused setting, and Shown shortens the typed value before it is put into the
 * line.
 */
#include "views/notice_text.h"

#include "domain/settings.h"
#include "views/refusal_text.h"

namespace wxp::views {

namespace {

namespace n = domain::notice;

// The page and box a setting is typed in.
std::string SettingBox(domain::Setting setting) {
    // Each of the four settings maps to the box where it is typed; any other value gets the
    // generic text after the switch.
    switch (setting) {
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

// The key as KeptSettingRefused reports it; the two rounds settings are keyed with "Cycles", not
// "Rounds".
std::string_view SettingKey(domain::Setting setting) {
    switch (setting) {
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

std::string_view SettingRule(domain::Setting setting) {
    // IsInterval chooses between the rule text for the two interval settings and the one for the
    // two round counts.
    return domain::IsInterval(setting) ? "请填写不小于1的整数秒" : "请填写不小于0的整数";
}

// A refused value as typed, but short and with no control characters: it may be anything, and
// the line also goes to a terminal.
std::string Shown(std::string_view text) {
    constexpr std::size_t kLongest = 32;
    std::string shown;
    // Worked case: 40 ASCII bytes keep the first 32, and at i == 32 the lead-byte test passes, so
    // "…" is appended. A three-byte character starting at byte 31 is kept whole, because bytes 32
    // and 33 are continuation bytes (10xxxxxx); the output then reaches 34 bytes before the cut.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Cut only before the first byte of a character.
        if (shown.size() >= kLongest && (byte & 0xC0) != 0x80) return shown + "…";
        // Bytes below 0x20 and DEL become '?', so a CR, LF or escape in the value cannot split the
        // line or reach the terminal as a control. Bytes from 0x80 up are kept, so multibyte
        // characters survive.
        shown += byte < 0x20 || byte == 0x7F ? '?' : text[i];
    }
    return shown;
}

bool IsGroup(domain::BroadcastList list) {
    return list == domain::BroadcastList::Group;
}

// These are the same two words that SendListText gives the history's category column.
std::string WorkName(domain::BroadcastList list) {
    return IsGroup(list) ? "群发群" : "群发好友";
}

// A picture takes precedence over the list: picture sends have one line for groups and friends
// alike. Only text sends are worded by list. `ok` picks the success or the failure ending.
std::string SentLine(domain::BroadcastList list, const std::string& target, bool picture, bool ok) {
    if (picture) return target + (ok ? "，群发图片成功！\r\n" : "，群发图片消息失败！\r\n");
    if (IsGroup(list)) return target + (ok ? "，群发消息成功！\r\n" : "，群发消息失败！\r\n");
    return target + (ok ? "，好友发消息成功！\r\n" : "，好友发消息失败！\r\n");
}

// The cap is shown with the key it is configured under, as "key=cap", followed by whoever is
// paused: the auto-reply, a broadcast, or a broadcast's auto-remark.
std::string DailyLimit(const std::string& key, std::int64_t cap, const std::string& who) {
    return "今日上限已到（" + key + "=" + std::to_string(cap) + "），" + who + "暂停到明天\r\n";
}

// The reason of a transport failure in plain words.
std::string ReasonText(TransportFailure failure, const std::string& message) {
    // Named failures get fixed words. None, Aborted and Other fall back to the transport's own
    // message, or to a generic text when that message is empty.
    switch (failure) {
        case TransportFailure::Refused:
            return "连接被拒绝";
        case TransportFailure::HostNotFound:
            return "找不到主机";
        case TransportFailure::TimedOut:
            return "连接超时";
        case TransportFailure::CertificateUntrusted:
            return "证书不受信任";
        case TransportFailure::CertificateNameMismatch:
            return "证书与主机名不符";
        case TransportFailure::ProxyFailed:
            return "代理连接失败";
        case TransportFailure::None:
        case TransportFailure::Aborted:
        case TransportFailure::Other:
            break;
    }
    return message.empty() ? "未知错误" : message;
}

// The start and the files.
std::string Line(const n::Instructions&) {
    // The notice carries no data, so the parameter is unnamed; this is the same for the other
    // data-less overloads.
    return "请先扫描上面的二维码登录您的微信\r\n"
           "然后将自动营销、群发群、群发好友设置好后点击\"开始自动营销\"按钮，"
           "软件开始自动挂机运行\r\n";
}
std::string Line(const n::DemoRestarted&) {
    return "演示服务已重新启动，请重新扫码\r\n";
}
std::string Line(const n::CaFileUnreadable& x) {
    return "证书文件无法读取：" + x.file + "，只使用系统证书\r\n";
}
std::string Line(const n::CpuAffinityRefused& x) {
    return "无法将程序绑定到处理器 " + x.processors + "，使用全部处理器\r\n";
}
std::string Line(const n::MetricsServerFailed& x) {
    return "运行指标服务无法启动：" + x.why + "\r\n";
}
std::string Line(const n::ConsoleReady& x) {
    // An empty code gives a line without any code, which points to the --console-code option
    // instead.
    if (x.code.empty())
        return "网页控制台：" + x.address + "（访问码不变；要换新的，用 --console-code 启动）\r\n";
    return "网页控制台：" + x.address + " 访问码：" + x.code + "\r\n";
}
std::string Line(const n::ConsoleFailed& x) {
    return "网页控制台无法启动：" + x.why + "\r\n";
}
std::string Line(const n::ConsoleSignInRefused& x) {
    // `limited` chooses between the too-many-attempts ending and the wrong-code ending; both name
    // the source address.
    return "网页控制台：来自 " + x.from +
           (x.limited ? " 的登录尝试过多，已暂时拒绝\r\n" : " 的访问码错误\r\n");
}
std::string Line(const n::FriendCountsUnreadable&) {
    return "历史记录无法读取，今日每位好友的群发次数从零算起\r\n";
}
std::string Line(const n::HistoryUnopenable& x) {
    return "历史记录无法打开：" + x.file + "\r\n";
}
std::string Line(const n::HistoryWriteFailed& x) {
    return "历史记录无法写入：" + x.why + "\r\n";
}
std::string Line(const n::StateFileUnreadable& x) {
    return "运行状态文件无法读取，已使用默认值：" + x.file + "（" + x.why + "）\r\n";
}
std::string Line(const n::SessionFileUnreadable& x) {
    return "登录状态文件无法读取，已删除：" + x.file + "（" + x.why + "）\r\n";
}
std::string Line(const n::ScanCommandFailed& x) {
    return "无法运行 OnScanNeeded 程序：" + x.program + "（" + x.why + "）\r\n";
}
std::string Line(const n::WorkResumed&) {
    return "已恢复上次的运行状态\r\n";
}
std::string Line(const n::KeptPositionOutOfRange& x) {
    return "保存的" + WorkName(x.list) + "位置超出范围，从本轮开头继续\r\n";
}

// Login and session.
std::string Line(const n::RedirectRefused& x) {
    return "登录跳转地址不属于微信服务器，已拒绝：" + x.host + "\r\n";
}
std::string Line(const n::ConfirmOnPhone&) {
    return "请点击手机微信上登录\r\n";
}
std::string Line(const n::PushLoginAsked&) {
    return "请在手机上确认登录\r\n";
}
std::string Line(const n::LoginFailed&) {
    return "登录失败，请重试！\r\n";
}
std::string Line(const n::LoginSucceeded&) {
    return "登录成功\r\n";
}
std::string Line(const n::LoginResumed&) {
    return "已恢复上次的登录\r\n";
}
std::string Line(const n::LoadingContacts&) {
    return "开始加载好友和群信息\r\n";
}
std::string Line(const n::ContactsLoadFailed&) {
    return "好友列表加载失败，稍后自动重试\r\n";
}
std::string Line(const n::ContactsLoaded& x) {
    // Both counts come from the notice and are formatted with std::to_string.
    return "加载完成！共计：" + std::to_string(x.friends) + "个好友，" + std::to_string(x.groups) +
           "个群\r\n";
}
std::string Line(const n::GroupAdded& x) {
    return "新增群：" + x.group + "\r\n";
}
std::string Line(const n::SignedOut&) {
    return "退出微信，如果需要请重新登录！\r\n";
}
std::string Line(const n::ServiceUnreachable& x) {
    return "无法连接微信服务器：" + ReasonText(x.failure, x.message) + "\r\n";
}
std::string Line(const n::ServiceReachable&) {
    return "已重新连接微信服务器\r\n";
}

// Answering.
std::string Line(const n::AutoReplyStarted&) {
    return "开始运行！\r\n";
}
std::string Line(const n::AutoReplyStopped&) {
    return "已经停止！\r\n";
}
std::string Line(const n::AutoReplyNeedsLogin&) {
    return "请先扫描二维码登录！\r\n";
}
std::string Line(const n::GroupInviteSent& x) {
    // The interval in this line is fixed text and is not taken from the notice.
    return "邀请加入" + x.group + "成功！间隔20秒\r\n";
}
std::string Line(const n::GroupInviteFailed& x) {
    return "邀请加入" + x.group + "失败！\r\n";
}
std::string Line(const n::FriendAutoAccepted&) {
    return "自动添加好友！\r\n";
}
std::string Line(const n::AnswerSent& x) {
    // An empty recipient shows as "未知", the same fallback NameText uses for the name column.
    return "已给" + (x.to.empty() ? std::string("未知") : x.to) +
           (x.picture ? "发送图片！\r\n" : "发送消息！\r\n");
}
std::string Line(const n::KeywordInviteDone&) {
    return "完成邀请入群！\r\n";
}
std::string Line(const n::WholeTextInviteDone&) {
    return "邀请入群！\r\n";
}
std::string Line(const n::AnswerDailyLimit& x) {
    return DailyLimit(x.key, x.cap, "自动回复");
}
std::string Line(const n::AnswerRetryUnreachable& x) {
    return "无法连接微信服务器，" + std::to_string(x.seconds) + "秒后重试\r\n";
}

// The store.
std::string Line(const n::StoreUnreadable&) {
    return "数据库文件 mdb.mdb 无法打开（不是本程序的数据库或已损坏），文件未做任何改动，"
           "营销流程和群发内容为空\r\n";
}
std::string Line(const n::StoreNotCreated&) {
    return "数据库文件 mdb.mdb 无法创建，营销流程和群发内容不能保存\r\n";
}
std::string Line(const n::StoreWriteFailed&) {
    return "数据库写入失败，本次操作未保存\r\n";
}
std::string Line(const n::StoredFlowProblem& p) {
    // `row` is zero-based and shown one-based: row 0 reads as item 1. The problem's text and its
    // effect both come from refusal_text.
    return "数据库中的营销流程第" + std::to_string(p.row + 1) + "条：" +
           std::string(RefusalText(p.problem)) + "，" +
           std::string(StoredProblemEffectText(p.problem)) + "\r\n";
}
std::string Line(const n::StoredContentProblem& p) {
    // As for flows, but named by the broadcast list the content belongs to.
    return "数据库中的" + WorkName(p.list) + "内容第" + std::to_string(p.row + 1) + "条：" +
           std::string(RefusalText(p.problem)) + "，" +
           std::string(StoredProblemEffectText(p.problem)) + "\r\n";
}

// Broadcasts.
std::string Line(const n::BroadcastStarted& x) {
    return WorkName(x.list) + "开始运行！\r\n";
}
std::string Line(const n::BroadcastStopped& x) {
    return WorkName(x.list) + "已经停止！\r\n";
}
std::string Line(const n::BroadcastNoContent& x) {
    return WorkName(x.list) + "没有可发送的内容，已经停止！\r\n";
}
std::string Line(const n::BroadcastFinished& x) {
    // This line has its own group and friend wording rather than WorkName's.
    return IsGroup(x.list) ? "群群发已经完成！\r\n" : "好友群发已经完成！\r\n";
}
std::string Line(const n::BroadcastSent& x) {
    // The same line as a failed send, but with the success ending.
    return SentLine(x.list, x.target, x.picture, true);
}
std::string Line(const n::BroadcastMaybeSent& x) {
    return x.target + "，可能已发送（未收到微信的回复，不再重发）\r\n";
}
std::string Line(const n::SendingPausedNoSpace&) {
    return "磁盘空间不足，已暂停发送\r\n";
}
std::string Line(const n::SendingResumed&) {
    return "记录已可写入，继续发送\r\n";
}
std::string Line(const n::BroadcastSendFailed& x) {
    return SentLine(x.list, x.target, x.picture, false);
}
std::string Line(const n::BroadcastTargetRemoved& x) {
    return x.target + "，已删除！\r\n";
}
std::string Line(const n::BroadcastTargetRemarked& x) {
    return x.userName + "自动备注\r\n";
}
std::string Line(const n::BroadcastRateLimitStop& x) {
    // The count in this line is fixed text and is not read from the notice.
    return "连续6次发送过于频繁，" + WorkName(x.list) + "已经停止！\r\n";
}
std::string Line(const n::BroadcastQuietHours& x) {
    return "静默时段，" + WorkName(x.list) + "在" + x.until + "后继续\r\n";
}
std::string Line(const n::BroadcastDailyLimit& x) {
    return DailyLimit(x.key, x.cap, WorkName(x.list));
}
std::string Line(const n::BroadcastRemarkLimit& x) {
    // The paused party is the broadcast's auto-remark, so the "who" text is built from WorkName
    // plus a suffix.
    return DailyLimit(x.key, x.cap, WorkName(x.list) + "的自动备注");
}

// Pauses and pictures.
std::string Line(const n::RateLimitPause& x) {
    return "发送过于频繁，" + std::to_string(x.seconds) + "秒后重试\r\n";
}
std::string Line(const n::SendFailedPause& x) {
    return "发送失败，" + std::to_string(x.seconds) + "秒后重试\r\n";
}
std::string Line(const n::PictureUnreadable& x) {
    return "图片文件无法读取，未发送：" + x.path + "\r\n";
}
std::string Line(const n::PictureTooLarge& x) {
    return "图片文件超过25MB，未发送：" + x.path + "\r\n";
}

// Settings.
std::string Line(const n::SettingRefused& x) {
    // The typed value appears inside full-width quotes, after Shown has cut it and masked its
    // control bytes, followed by the rule for that setting.
    return SettingBox(x.setting) + "“" + Shown(x.text) + "”无效：" +
           std::string(SettingRule(x.setting)) + "\r\n";
}
std::string Line(const n::KeptSettingRefused& x) {
    // Names the setting by its key rather than its box, since the value was read from a file and
    // was not typed.
    return "运行状态文件中的" + std::string(SettingKey(x.setting)) + "“" + Shown(x.text) +
           "”无效，已使用默认值\r\n";
}

}  // namespace

std::string NoticeLine(const domain::Notice& notice) {
    // The generic lambda needs a Line overload for every alternative that What() can hold; a
    // notice kind without one fails to compile.
    return std::visit([](const auto& kind) { return Line(kind); }, notice.What());
}

}  // namespace wxp::views
