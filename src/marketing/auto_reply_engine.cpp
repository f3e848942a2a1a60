#include "marketing/auto_reply_engine.h"

#include <string>

#include "app/contact_row.h"
#include "app/event_log_row.h"
#include "data/text.h"
#include "marketing/picture_content.h"
#include "marketing/rate_limit_pause.h"
#include "wechat/actions.h"

namespace wxp::marketing {

namespace {

using app::EventLogRow;

constexpr std::string_view kKindFriendRequest = "申请加好友";
constexpr std::string_view kKindRedPacket = "收到红包";
constexpr std::string_view kKindMessage = "收到消息";

constexpr std::string_view kAcceptedAction = "添加好友/成功";
constexpr std::string_view kAcceptFailedAction = "添加好友/失败";

constexpr std::string_view kFriendAcceptedLine = "自动添加好友！\r\n";
constexpr std::string_view kMessageSentLine = "发送消息！\r\n";
constexpr std::string_view kInvitedLine = "完成邀请入群！\r\n";
constexpr std::string_view kInvitedWholeTextLine = "邀请入群！\r\n";

std::vector<FlowRecord> ReadFlows(const app::TableModel& flowList) {
    std::vector<FlowRecord> flows;
    const std::size_t count = flowList.RowCount();
    flows.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const app::Cells cells = flowList.Row(i);
        // A row removed meanwhile reads as empty; it then matches nothing but an empty keyword,
        // so it is left out.
        if (cells.empty()) continue;
        flows.push_back(FlowRecord{cells[0], cells[1], cells[2], cells[3]});
    }
    return flows;
}

// One taken event-log row and what the engine writes into it.
class RowWork {
  public:
    RowWork(wechat::WeChatContext& ctx, std::size_t row, EventLogRow taken)
        : ctx_(ctx), window_(ctx.Window()), row_(row), taken_(std::move(taken)) {}

    void FriendRequest();
    void RedPacket();
    void Message();

    // Something went to the service for this row: the pass ends with the engine's pause.
    bool Attempted() const { return attempted_; }
    // The session ended (or the program began to stop) before anything of the row took
    // effect: the row is to be answered after the next login, not marked as failed.
    bool Deferred() const { return interrupted_ && !tookEffect_; }
    // Writes the row's action, detail and status columns back as they were when taken.
    void Restore() {
        Write(EventLogRow::kAction, taken_.action);
        Write(EventLogRow::kDetail, taken_.detail);
        Write(EventLogRow::kStatus, taken_.status);
    }

  private:
    void Write(EventLogRow::Column column, std::string_view value) {
        window_.eventLog.SetCell(row_, column, std::string(value));
    }
    void Prompt(std::string_view line) { window_.AppendPrompt(line); }

    // Records what an exchange's outcome means for the row.
    const wechat::ExchangeResult& Note(const wechat::ExchangeResult& result) {
        if (result.outcome != wechat::Outcome::LocalFault) attempted_ = true;
        if (result.Ok()) tookEffect_ = true;
        if (result.SignedOut()) interrupted_ = true;
        return result;
    }
    // Makes the exchange of `send`, and while the service refuses it for frequency makes it
    // again after the back-off pauses, kEngineSendTries times at most.
    template <typename Send>
    wechat::ExchangeResult WithRetries(Send send);

    // Sends the flow's reply (a text, or the picture its text names) and writes what was sent.
    void Reply(const std::string& reply);
    void Invite(const std::string& groupNames) {
        Write(EventLogRow::kAction, kFlowActionInvite);
        Write(EventLogRow::kDetail, groupNames);
        for (const wechat::ExchangeResult& result :
             wechat::InviteToGroup(ctx_, taken_.userName, groupNames)) {
            Note(result);
        }
    }

    wechat::WeChatContext& ctx_;
    app::WindowState& window_;
    const std::size_t row_;
    const EventLogRow taken_;
    bool attempted_ = false;
    bool tookEffect_ = false;
    bool interrupted_ = false;
};

template <typename Send>
wechat::ExchangeResult RowWork::WithRetries(Send send) {
    for (int tries = 1;; ++tries) {
        const wechat::ExchangeResult result = Note(send());
        if (result.outcome != wechat::Outcome::RateLimited || tries >= kEngineSendTries) {
            return result;
        }
        if (!PauseAfterRateLimit(ctx_, tries)) {
            interrupted_ = true;
            return result;
        }
    }
}

void RowWork::Reply(const std::string& reply) {
    const bool picture = IsPictureContent(reply);
    std::string shown = picture ? PicturePath(reply) : reply;
    const wechat::ExchangeResult result = WithRetries([&] {
        if (picture) return SendPictureFile(ctx_, taken_.userName, shown);
        // Each try from the flow's own text: SendText hands back its one-line form.
        shown = reply;
        return wechat::SendText(ctx_, shown, ctx_.session.OwnUserName(), taken_.userName);
    });
    Write(EventLogRow::kDetail, result.Ok() ? std::string_view(shown) : kSendFailedDetail);
}

void RowWork::FriendRequest() {
    if (window_.autoAcceptFriends.Get()) {
        const wechat::ExchangeResult accepted =
            WithRetries([&] { return wechat::AcceptFriend(ctx_, taken_.userName, taken_.ticket); });
        if (accepted.Ok()) {
            Write(EventLogRow::kAction, kAcceptedAction);
            ctx_.Workers().PumpWait(kAcceptToGreetingPauseMs);
            Prompt(kFriendAcceptedLine);
            window_.friendList.AppendRowIfKeyAbsent(
                app::ContactRow{"", taken_.name, taken_.userName, ""}.ToCells(),
                /*numberFirstCell=*/true);
            const std::string greeting = window_.greeting.Get();
            if (!greeting.empty()) {
                const wechat::ExchangeResult sent = WithRetries([&] {
                    std::string sentForm = greeting;
                    return wechat::SendText(ctx_, sentForm, ctx_.session.OwnUserName(),
                                            taken_.userName);
                });
                Write(EventLogRow::kDetail,
                      sent.Ok() ? std::string_view(greeting) : kSendFailedDetail);
                Prompt(kMessageSentLine);
            }
        } else {
            Write(EventLogRow::kAction, kAcceptFailedAction);
            Write(EventLogRow::kDetail, "");
        }
    }
    Write(EventLogRow::kStatus, kHandledStatus);
}

void RowWork::RedPacket() {
    // Every red-packet flow runs, in list order; the row ends up showing the last one.
    for (const FlowRecord& flow : ReadFlows(window_.flowList)) {
        // Nothing more goes out once the session has ended.
        if (interrupted_) break;
        if (flow.receivedKind != kFlowKindRedPacket) continue;
        if (flow.actionKind == kFlowActionInvite) {
            Invite(flow.actionContent);
            Prompt(kInvitedLine);
        }
        if (flow.actionKind == kFlowActionSend) {
            Write(EventLogRow::kAction, kFlowActionSend);
            Reply(flow.actionContent);
            Prompt(kMessageSentLine);
        }
    }
    Write(EventLogRow::kStatus, kHandledStatus);
}

void RowWork::Message() {
    const std::vector<FlowRecord> flows = ReadFlows(window_.flowList);
    const std::optional<FlowMatch> match = MatchMessage(taken_.content, flows);
    if (!match) {
        Write(EventLogRow::kStatus, kHandledStatus);
        return;
    }
    const FlowRecord& flow = flows[match->flow];
    // The two ways of matching differ only in the prompt line of an invitation and in whether
    // the status or the prompt line comes first.
    if (flow.actionKind == kFlowActionInvite) {
        Invite(flow.actionContent);
        if (match->wholeText) {
            Write(EventLogRow::kStatus, kHandledStatus);
            Prompt(kInvitedWholeTextLine);
        } else {
            Prompt(kInvitedLine);
            Write(EventLogRow::kStatus, kHandledStatus);
        }
    } else if (flow.actionKind == kFlowActionSend) {
        Write(EventLogRow::kAction, kFlowActionSend);
        Reply(flow.actionContent);
        if (match->wholeText) {
            Write(EventLogRow::kStatus, kHandledStatus);
            Prompt(kMessageSentLine);
        } else {
            Prompt(kMessageSentLine);
            Write(EventLogRow::kStatus, kHandledStatus);
        }
    } else {
        // A flow of an action kind the program does not know matched as a whole: nothing to
        // carry out, but the row is dealt with and must not stay "未处理".
        Write(EventLogRow::kStatus, kHandledStatus);
    }
}

// One pass over the next row, if there is one. True when the next pass is to begin at once: a
// row that was only marked (nothing matched, nothing to accept) costs no pause, so a long run
// of such rows cannot hold back the next answer.
bool TakeNextRow(wechat::WeChatContext& ctx) {
    app::WindowState& window = ctx.Window();
    std::int64_t cursor = window.eventLogCursor.Number();
    if (cursor < 0) cursor = 0;
    const auto row = static_cast<std::size_t>(cursor);
    if (row >= window.eventLog.RowCount()) return false;

    EventLogRow taken = EventLogRow::FromCells(window.eventLog.Row(row));
    // Moved on before any action, so that a row is taken once whatever its actions do.
    window.eventLogCursor.SetNumber(cursor + 1);

    const std::string kind = taken.kind;
    RowWork work(ctx, row, std::move(taken));
    if (kind == kKindFriendRequest) {
        work.FriendRequest();
    } else if (kind == kKindRedPacket) {
        work.RedPacket();
    } else if (kind == kKindMessage) {
        work.Message();
    }
    if (work.Deferred()) {
        // Nothing of it reached the account: it stays untaken for the next login.
        work.Restore();
        window.eventLogCursor.SetNumber(cursor);
    }
    return !work.Attempted();
}

}  // namespace

std::optional<FlowMatch> MatchMessage(std::string_view message,
                                      const std::vector<FlowRecord>& flows) {
    for (std::size_t i = 0; i < flows.size(); ++i) {
        const FlowRecord& flow = flows[i];
        const std::string& keywords = flow.messageContent;
        if (ContainsText(keywords, "|")) {
            const bool actionable =
                flow.actionKind == kFlowActionInvite || flow.actionKind == kFlowActionSend;
            // Pieces between separators may be empty keywords; a trailing separator adds none.
            for (const std::string& keyword : SplitText(keywords, "|")) {
                if (actionable && ContainsText(message, keyword)) return FlowMatch{i, false};
            }
        }
        // An empty keyword text answers every message but an empty one.
        if (ContainsText(message, keywords)) return FlowMatch{i, true};
    }
    return std::nullopt;
}

void AutoReplyEngine(wechat::WeChatContext& ctx) {
    app::WindowState& window = ctx.Window();
    app::Workers& workers = ctx.Workers();
    while (ctx.session.AutoReplyRunning && !workers.ShutdownRequested()) {
        // While the session is known to have ended no row is taken: its answers could not go
        // out, and the row would be lost.
        if (!ctx.session.SessionEnded && TakeNextRow(ctx)) continue;
        if (window.prompt.ByteLength() > kPromptClearLimit) window.prompt.Clear();
        if (!workers.PumpWait(kEnginePassPauseMs)) return;
    }
}

}  // namespace wxp::marketing
