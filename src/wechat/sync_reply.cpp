#include "wechat/sync_reply.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

#include "data/number_text.h"
#include "data/text.h"
#include "wechat/display_text.h"

namespace wxp::wechat {

namespace {

using Json = nlohmann::json;

// How often (in parse events) a summary asks whether it may go on: often enough to stop within
// a few milliseconds, seldom enough to cost nothing.
constexpr unsigned kEventsBetweenAsks = 4096;

std::int32_t ToInt32(double value) {
    if (!std::isfinite(value)) return 0;
    const double t = std::trunc(value);
    if (t < std::numeric_limits<std::int32_t>::min() ||
        t > std::numeric_limits<std::int32_t>::max()) {
        return 0;
    }
    return static_cast<std::int32_t>(t);
}

// A message id is a string of digits; anything else (or an absurd length) is not one, and the
// message is then treated as one without an id.
std::string MessageIdOf(std::string text) {
    constexpr std::size_t kMaxIdLength = 32;
    if (text.empty() || text.size() > kMaxIdLength) return {};
    for (const char c : text)
        if (c < '0' || c > '9') return {};
    return text;
}

// A number as text the way the rest of the program reads numbers out of replies: whole digits
// below 10^15, else up to 15 significant digits.
std::string NumberText(double v) {
    if (v == 0 || !std::isfinite(v)) return "0";
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 15);
    return std::string(buffer, r.ptr);
}

// A scalar as the reading code sees it: as text and as a number.
struct Scalar {
    enum Kind { Null, Bool, Number, String } kind = Null;
    double number = 0;  // for Bool and Number
    std::string text;

    double AsNumber() const { return kind == String ? NumberInText(text) : number; }
};

// Where a container sits; only the few places the session reads from have a role of their own.
enum class Role { Root, BaseResponse, SyncKey, KeyList, KeyPair, MsgList, Msg, Recommend, Other };

// One SAX pass over the reply. With a sink it builds the messages and hands them on; without,
// it reads everything else and only counts them.
class SyncReplyReader {
  public:
    SyncReplyReader(SyncReplySummary* summary, const MessageSink* sink,
                    const KeepReading* keepReading, std::size_t messageList = 0)
        : summary_(summary), sink_(sink), keepReading_(keepReading), messageList_(messageList) {}

    bool null() { return Take(Scalar{}); }
    bool boolean(bool value) {
        return Take(Scalar{Scalar::Bool, value ? 1.0 : 0.0, value ? "true" : "false"});
    }
    bool number_integer(Json::number_integer_t value) {
        return TakeNumber(static_cast<double>(value));
    }
    bool number_unsigned(Json::number_unsigned_t value) {
        return TakeNumber(static_cast<double>(value));
    }
    bool number_float(Json::number_float_t value, const std::string& /*text*/) {
        return TakeNumber(value);
    }
    bool string(std::string& value) {
        if (summary_ != nullptr) NoteChatName(value, false);
        return Take(Scalar{Scalar::String, 0, std::move(value)});
    }
    bool binary(Json::binary_t& /*value*/) { return Take(Scalar{}); }
    bool key(std::string& name) {
        if (summary_ != nullptr) NoteChatName(name, true);
        key_ = std::move(name);
        return Tick();
    }
    bool start_object(std::size_t /*size*/) { return Open(false); }
    bool end_object() { return Close(); }
    bool start_array(std::size_t /*size*/) { return Open(true); }
    bool end_array() { return Close(); }
    bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                     const nlohmann::detail::exception& /*error*/) {
        return false;
    }

    // After a whole parse: the chats in their order, the last batch handed on.
    bool Finish() {
        if (summary_ != nullptr) {
            summary_->chats = groups_ + status_;
            summary_->complete = rootIsObject_;
        }
        if (sink_ != nullptr && !batch_.empty()) return (*sink_)(batch_);
        return true;
    }

  private:
    struct Frame {
        Role role;
        bool array;
    };

    Role Parent() const { return stack_.empty() ? Role::Other : stack_.back().role; }

    Role RoleOfNew(bool array) const {
        if (stack_.empty()) return array ? Role::Other : Role::Root;
        switch (Parent()) {
            case Role::Root:
                if (!array && key_ == "BaseResponse") return Role::BaseResponse;
                if (!array && key_ == "SyncKey") return Role::SyncKey;
                if (array && key_ == "AddMsgList") return Role::MsgList;
                return Role::Other;
            case Role::SyncKey:
                return array && key_ == "List" ? Role::KeyList : Role::Other;
            case Role::KeyList:
                return array ? Role::Other : Role::KeyPair;
            case Role::MsgList:
                return array ? Role::Other : Role::Msg;
            case Role::Msg:
                return !array && key_ == "RecommendInfo" ? Role::Recommend : Role::Other;
            default:
                return Role::Other;
        }
    }

    bool Open(bool array) {
        const Role role = RoleOfNew(array);
        NoteMember();
        if (stack_.empty()) rootIsObject_ = role == Role::Root;
        // A member that is an object or array where a scalar is read reads as nothing.
        if (Parent() == Role::BaseResponse && key_ == "Ret" && summary_ != nullptr) {
            summary_->hasRet = false;
        }
        if (Parent() == Role::MsgList && role != Role::Msg) StartMessage();
        switch (role) {
            case Role::BaseResponse:
                if (summary_ != nullptr) summary_->hasRet = false;
                break;
            case Role::SyncKey:
            case Role::KeyList:
                // A later member of the same name replaces an earlier one.
                pairs_.clear();
                break;
            case Role::KeyPair:
                pairs_.emplace_back();
                break;
            case Role::Msg:
                StartMessage();
                break;
            case Role::Recommend:
                recommend_ = Recommend{};
                break;
            default:
                break;
        }
        stack_.push_back(Frame{role, array});
        return Tick();
    }

    bool Close() {
        const Role role = stack_.back().role;
        stack_.pop_back();
        if (role == Role::SyncKey || role == Role::KeyList) SettleKey();
        if (role == Role::Msg || (Parent() == Role::MsgList && role == Role::Other)) {
            if (!EndMessage()) return false;
        }
        return Tick();
    }

    bool TakeNumber(double value) { return Take(Scalar{Scalar::Number, value, NumberText(value)}); }

    bool Take(Scalar value) {
        NoteMember();
        switch (Parent()) {
            case Role::BaseResponse:
                if (key_ == "Ret" && summary_ != nullptr) {
                    summary_->hasRet = value.kind == Scalar::Number;
                    summary_->ret = value.number;
                }
                break;
            case Role::KeyPair:
                if (key_ == "Key") pairs_.back().first = std::move(value.text);
                if (key_ == "Val") pairs_.back().second = std::move(value.text);
                break;
            case Role::KeyList:
                pairs_.emplace_back();  // an element that is no pair reads as "_"
                break;
            case Role::MsgList:
                StartMessage();
                return EndMessage() && Tick();
            case Role::Msg:
                if (sink_ != nullptr) TakeMessageMember(std::move(value));
                break;
            case Role::Recommend:
                if (sink_ == nullptr) break;
                if (key_ == "Ticket") recommend_.ticket = std::move(value.text);
                if (key_ == "UserName") recommend_.userName = std::move(value.text);
                if (key_ == "NickName") recommend_.nickName = std::move(value.text);
                break;
            default:
                break;
        }
        return Tick();
    }

    void TakeMessageMember(Scalar value) {
        if (key_ == "MsgId") {
            message_.MsgId = MessageIdOf(std::move(value.text));
        } else if (key_ == "FromUserName") {
            message_.FromUserName = std::move(value.text);
        } else if (key_ == "ToUserName") {
            message_.ToUserName = std::move(value.text);
        } else if (key_ == "MsgType") {
            message_.Type = static_cast<MsgType>(ToInt32(value.AsNumber()));
        } else if (key_ == "Content") {
            message_.Content = std::move(value.text);
        }
    }

    void StartMessage() {
        message_ = IncomingMessage{};
        recommend_ = Recommend{};
    }

    bool EndMessage() {
        if (summary_ != nullptr) ++summary_->messages;
        if (sink_ == nullptr || lists_ != messageList_) return true;
        if (message_.Type == MsgType::FriendRequest) {
            message_.Ticket = std::move(recommend_.ticket);
            message_.FromUserName = std::move(recommend_.userName);
            message_.NickName = CleanName(recommend_.nickName);
        }
        batch_.push_back(std::move(message_));
        message_ = IncomingMessage{};
        if (batch_.size() < kSyncBatchSize) return true;
        const bool goOn = (*sink_)(batch_);
        batch_.clear();
        return goOn;
    }

    // A member of the root named AddMsgList starts a new list (whatever its type), which replaces
    // any before it.
    void NoteMember() {
        if (stack_.size() != 1 || Parent() != Role::Root || key_ != "AddMsgList") return;
        ++lists_;
        if (summary_ != nullptr) {
            summary_->messages = 0;
            summary_->messageLists = lists_;
        }
    }

    void SettleKey() {
        if (summary_ == nullptr) return;
        std::string text;
        for (const auto& [key, value] : pairs_) {
            if (!text.empty()) text += "|";
            text += key + "_" + value;
        }
        summary_->syncKey = std::move(text);
        summary_->keyPairs = static_cast<long>(pairs_.size());
    }

    // Every group named anywhere in the reply goes in front of those before it; the first status
    // notice's chats follow them.
    void NoteChatName(const std::string& text, bool isKey) {
        if (text.size() > 2 && text[0] == '@' && text[1] == '@') {
            const std::string_view group = std::string_view(text).substr(2);
            if (!ContainsText(groups_, group)) groups_ = "@@" + std::string(group) + "," + groups_;
        }
        if (!isKey && !statusSeen_ && Parent() == Role::Msg && key_ == "StatusNotifyUserName") {
            statusSeen_ = true;
            status_ = text;
        }
    }

    bool Tick() {
        if (keepReading_ == nullptr || !*keepReading_) return true;
        if (++events_ % kEventsBetweenAsks != 0) return true;
        return (*keepReading_)();
    }

    struct Recommend {
        std::string ticket;
        std::string userName;
        std::string nickName;
    };

    SyncReplySummary* summary_;
    const MessageSink* sink_;
    const KeepReading* keepReading_;
    std::vector<Frame> stack_;
    std::string key_;
    bool rootIsObject_ = false;
    std::vector<std::pair<std::string, std::string>> pairs_;
    std::string groups_;
    std::string status_;
    bool statusSeen_ = false;
    IncomingMessage message_;
    Recommend recommend_;
    std::vector<IncomingMessage> batch_;
    unsigned events_ = 0;
    std::size_t messageList_;  // the AddMsgList member handed on (counted from 1)
    std::size_t lists_ = 0;    // AddMsgList members met so far
};

bool Parse(std::string_view reply, SyncReplyReader& reader) {
    return Json::sax_parse(reply.begin(), reply.end(), &reader, Json::input_format_t::json,
                           /*strict=*/true) &&
           reader.Finish();
}

}  // namespace

SyncReplySummary SummarizeSyncReply(std::string_view reply, const KeepReading& keepReading) {
    SyncReplySummary summary;
    SyncReplyReader reader(&summary, nullptr, &keepReading);
    if (!Parse(reply, reader)) return SyncReplySummary{};
    return summary;
}

bool ReadSyncMessages(std::string_view reply, const MessageSink& sink, std::size_t messageList,
                      const KeepReading& keepReading) {
    if (messageList == kCountMessageLists) {
        messageList = SummarizeSyncReply(reply, keepReading).messageLists;
        if (keepReading && !keepReading()) return false;
    }
    SyncReplyReader reader(nullptr, &sink, &keepReading, messageList);
    return Parse(reply, reader);
}

std::optional<SyncReply> ReadSyncReply(std::string_view reply) {
    // A reply without a usable key (no answer, a broken body, an error with an empty list) is
    // not taken in: emptying the key would leave message sync dead for the rest of the session
    // while the sync check keeps reporting news. The next round tries again with the old key.
    SyncReplySummary summary = SummarizeSyncReply(reply);
    if (!summary.complete || summary.keyPairs < kMinSyncKeyPairs) return std::nullopt;
    SyncReply read;
    read.syncKey = std::move(summary.syncKey);
    read.chats = std::move(summary.chats);
    read.messages.reserve(summary.messages);
    ReadSyncMessages(
        reply,
        [&read](std::vector<IncomingMessage>& batch) {
            for (IncomingMessage& m : batch) read.messages.push_back(std::move(m));
            return true;
        },
        summary.messageLists);
    return read;
}

std::string AppendWaitingChats(std::string chats, std::string_view waiting) {
    for (const std::string& item : SplitText(waiting, ",")) {
        if (item.empty() || ContainsText(chats, item)) continue;
        if (!chats.empty() && chats.back() != ',') chats += ",";
        chats += item + ",";
    }
    return chats;
}

}  // namespace wxp::wechat
