/*
 * Maps the inbox's typed values (event kind, status, answer action and detail) to the event log's
 * column texts and assembles them into an EventLogRow. One RowOf builds a row from a live
 * InboxEntry, sender and ticket included. The other rebuilds a row from a KeptEvent, whose kind,
 * action and status may be absent and then fall back to the words stored beside them. EarlierRowOf
 * reuses that kept row and replaces the status of an entry left pending or taken.
 */
#include "views/inbox_text.h"

namespace wxp::views {

using domain::AnswerAction;
using domain::AnswerDetail;
using domain::EventKind;

std::string_view KindText(EventKind kind) {
    switch (kind) {
        case EventKind::FriendRequest:
            return "申请加好友";
        case EventKind::RedPacket:
            return "收到红包";
        case EventKind::Text:
        // Text and Picture share one kind text; ContentText is what tells them apart in the
        // content column.
        case EventKind::Picture:
            return "收到消息";
    }
    // Reached only for a value outside the listed enumerators; this is the same for the returns
    // after the other switches here.
    return "收到消息";
}

std::string_view StatusText(domain::EventStatus status) {
    return status == domain::EventStatus::Handled ? kHandledStatusText : kPendingStatusText;
}

std::string_view ActionText(AnswerAction action) {
    switch (action) {
        case AnswerAction::None:
            // None leaves the action column empty.
            return "";
        case AnswerAction::FriendAccepted:
            return "添加好友/成功";
        case AnswerAction::FriendAcceptFailed:
            return "添加好友/失败";
        case AnswerAction::Reply:
            return "发送消息";
        case AnswerAction::Invite:
            return "拉他进群";
        case AnswerAction::OptOut:
            return "退订";
    }
    return "";
}

// `value` is used only by Sent, where it is the whole detail, and by MaybeSent, where it follows
// the fixed text and a full-width colon: value "hi" gives kMaybeSentDetailText + "：hi". Every
// other detail ignores it.
std::string DetailText(AnswerDetail detail, std::string_view value) {
    switch (detail) {
        case AnswerDetail::None:
            return "";
        case AnswerDetail::Sent:
            return std::string(value);
        case AnswerDetail::Refused:
            return std::string(kRefusedDetailText);
        case AnswerDetail::Unreachable:
            return std::string(kUnreachableDetailText);
        case AnswerDetail::DailyCap:
            return std::string(kDailyCapDetailText);
        case AnswerDetail::AlreadyAnswered:
            return "此消息已回复过，不再回复";
        case AnswerDetail::MaybeSent:
            return std::string(kMaybeSentDetailText) + "：" + std::string(value);
        case AnswerDetail::RateLimited:
            return std::string(kRateLimitedDetailText);
    }
    return "";
}

std::string NameText(const domain::ReceivedEvent& event) {
    // A friend request carries the asker's own nickname, even an empty one.
    if (event.kind == EventKind::FriendRequest || !event.name.empty()) return event.name;
    return "未知";
}

std::string ContentText(const domain::ReceivedEvent& event) {
    switch (event.kind) {
        case EventKind::FriendRequest:
            // The asker's name comes first, so an empty name leaves only the fixed phrase.
            return event.name + "申请加好友";
        case EventKind::RedPacket:
            return "收到红包";
        case EventKind::Picture:
            return std::string(domain::kPictureMessageText);
        case EventKind::Text:
            return event.content;
    }
    return event.content;
}

EventLogRow RowOf(const domain::InboxEntry& entry) {
    const domain::ReceivedEvent& e = entry.event;
    return EventLogRow{NameText(e),
                       std::string(KindText(e.kind)),
                       ContentText(e),
                       std::string(ActionText(entry.action)),
                       DetailText(entry.detail, entry.detailValue),
                       std::string(StatusText(entry.status)),
                       e.sender,
                       e.ticket};
}

EventLogRow RowOf(const domain::KeptEvent& kept) {
    // A ReceivedEvent is built from the kept fields so that NameText and ContentText can be
    // reused. An absent kind is treated as Text, so such an entry takes a message's name rule.
    domain::ReceivedEvent event;
    event.kind = kept.kind.value_or(EventKind::Text);
    event.name = kept.name;
    event.content = kept.content;
    EventLogRow row;
    row.name = NameText(event);
    row.kind = kept.kind ? std::string(KindText(*kept.kind)) : kept.kindWord;
    // Stored content wins; only empty content is derived from the kind, e.g. a kept friend request
    // from "A" with no content shows "A申请加好友".
    row.content = kept.content.empty() ? ContentText(event) : kept.content;
    row.action = kept.action ? std::string(ActionText(*kept.action)) : kept.actionWord;
    // The detail has no word fallback: it is always derived from the typed detail and its value.
    row.detail = DetailText(kept.detail, kept.detailValue);
    row.status = kept.status ? std::string(StatusText(*kept.status)) : kept.statusWord;
    return row;
}

bool EndedUnanswered(const domain::KeptEvent& kept) {
    // An absent status compares unequal to both values, so an entry kept only with a status word
    // never counts as unanswered. Taken counts as well as Pending, matching StatusText, which
    // shows a taken entry as pending.
    return kept.status == domain::EventStatus::Pending || kept.status == domain::EventStatus::Taken;
}

EventLogRow EarlierRowOf(const domain::KeptEvent& kept) {
    EventLogRow row = RowOf(kept);
    if (EndedUnanswered(kept)) row.status = kClosedUnansweredStatusText;
    return row;
}

}  // namespace wxp::views
