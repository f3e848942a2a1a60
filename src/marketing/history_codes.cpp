#include "marketing/history_codes.h"

namespace wxp::marketing {

using domain::AnswerAction;
using domain::AnswerDetail;
using domain::EventKind;
using domain::EventStatus;

std::int64_t KindCode(EventKind kind) {
    switch (kind) {
        case EventKind::FriendRequest:
            return 0;
        case EventKind::RedPacket:
            return 1;
        case EventKind::Text:
            return 2;
        case EventKind::Picture:
            return 3;
    }
    return kOtherCode;
}

std::optional<EventKind> KindOfCode(std::int64_t code) {
    switch (code) {
        case 0:
            return EventKind::FriendRequest;
        case 1:
            return EventKind::RedPacket;
        case 2:
            return EventKind::Text;
        case 3:
            return EventKind::Picture;
        default:
            return std::nullopt;
    }
}

std::int64_t ActionCode(AnswerAction action) {
    switch (action) {
        case AnswerAction::None:
            return 0;
        case AnswerAction::FriendAccepted:
            return 1;
        case AnswerAction::FriendAcceptFailed:
            return 2;
        case AnswerAction::Reply:
            return 3;
        case AnswerAction::Invite:
            return 4;
        case AnswerAction::OptOut:
            return 5;
    }
    return kOtherCode;
}

std::optional<AnswerAction> ActionOfCode(std::int64_t code) {
    switch (code) {
        case 0:
            return AnswerAction::None;
        case 1:
            return AnswerAction::FriendAccepted;
        case 2:
            return AnswerAction::FriendAcceptFailed;
        case 3:
            return AnswerAction::Reply;
        case 4:
            return AnswerAction::Invite;
        case 5:
            return AnswerAction::OptOut;
        default:
            return std::nullopt;
    }
}

std::int64_t DetailCode(AnswerDetail detail) {
    switch (detail) {
        case AnswerDetail::None:
            return 0;
        case AnswerDetail::Sent:
            return 1;
        case AnswerDetail::Refused:
            return 2;
        case AnswerDetail::Unreachable:
            return 3;
        case AnswerDetail::DailyCap:
            return 4;
        case AnswerDetail::AlreadyAnswered:
            return 5;
        case AnswerDetail::MaybeSent:
            return 6;
        case AnswerDetail::RateLimited:
            return 7;
    }
    return 0;
}

AnswerDetail DetailOfCode(std::int64_t code) {
    switch (code) {
        case 1:
            return AnswerDetail::Sent;
        case 2:
            return AnswerDetail::Refused;
        case 3:
            return AnswerDetail::Unreachable;
        case 4:
            return AnswerDetail::DailyCap;
        case 5:
            return AnswerDetail::AlreadyAnswered;
        case 6:
            return AnswerDetail::MaybeSent;
        case 7:
            return AnswerDetail::RateLimited;
        default:
            return AnswerDetail::None;
    }
}

std::int64_t StatusCode(EventStatus status) {
    return status == EventStatus::Handled ? 1 : 0;
}

std::optional<EventStatus> StatusOfCode(std::int64_t code) {
    switch (code) {
        case 0:
            return EventStatus::Pending;
        case 1:
            return EventStatus::Handled;
        default:
            return std::nullopt;
    }
}

std::string_view ListCode(domain::BroadcastList list) {
    return list == domain::BroadcastList::Group ? "group" : "friend";
}

domain::BroadcastList ListOfCode(std::string_view code) {
    return code == "friend" ? domain::BroadcastList::Friend : domain::BroadcastList::Group;
}

}  // namespace wxp::marketing
