#pragma once
// The one place where the inbox's typed values become the event log's texts: the window's list,
// the terminal's event lines and the kept history all show these.

#include <string>
#include <string_view>

#include "domain/inbox.h"
#include "domain/kept_history.h"
#include "views/event_log_row.h"

namespace wxp::views {

// The status column.
inline constexpr std::string_view kPendingStatusText = "未处理";
inline constexpr std::string_view kHandledStatusText = "已处理";
// The status of an earlier run's entry that run never handled: the program ended first.
inline constexpr std::string_view kClosedUnansweredStatusText = "程序关闭时未回复";
// Said beside it, on pointing at the row: what becomes of such an entry.
inline constexpr std::string_view kClosedUnansweredTip =
    "程序关闭时这条消息还没有回复。启动后若不用重新扫码，会接着回复（见本次的记录）；"
    "需要重新扫码则不再回复。";

// The detail of an answer the service refused, and of one that could not reach it.
inline constexpr std::string_view kRefusedDetailText = "发送失败，可能内容有违规字符";
inline constexpr std::string_view kUnreachableDetailText = "发送失败：无法连接微信服务器";
inline constexpr std::string_view kMaybeSentDetailText = "可能已发送";
inline constexpr std::string_view kRateLimitedDetailText = "发送失败：微信提示操作太频繁";
// The detail of an answer the day's cap held back.
inline constexpr std::string_view kDailyCapDetailText = "今日发送已达上限，未发送";

// "申请加好友", "收到红包" or "收到消息".
std::string_view KindText(domain::EventKind kind);
// A taken entry still shows "未处理": only a finished one is handled.
std::string_view StatusText(domain::EventStatus status);
std::string_view ActionText(domain::AnswerAction action);
std::string DetailText(domain::AnswerDetail detail, std::string_view value);
// The name column: the display name, or "未知" for a sender who is not a known friend.
std::string NameText(const domain::ReceivedEvent& event);
// What was received as the content column shows it.
std::string ContentText(const domain::ReceivedEvent& event);

// The whole row of the event log for an entry.
EventLogRow RowOf(const domain::InboxEntry& entry);
// The row of an entry the history kept (without the user name and ticket, which it does not
// keep): a word an earlier version kept in place of a value is shown as it was.
EventLogRow RowOf(const domain::KeptEvent& kept);
// Whether a kept entry was left unhandled when its run ended.
bool EndedUnanswered(const domain::KeptEvent& kept);
// The row of a kept entry shown above this run's rows: as RowOf, but one its run left
// unhandled says the program ended first instead of a bare "未处理".
EventLogRow EarlierRowOf(const domain::KeptEvent& kept);

}  // namespace wxp::views
