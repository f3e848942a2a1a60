#include "marketing/auto_reply_engine.h"

#include <array>
#include <memory>
#include <string>

#include "data/text.h"
#include "marketing/content_template.h"
#include "marketing/picture_content.h"
#include "marketing/rate_limit_pause.h"
#include "state/contact_row.h"
#include "state/event_log_row.h"
#include "wechat/actions.h"

namespace wxp::marketing {

namespace {

using state::EventLogRow;

constexpr std::string_view kKindFriendRequest = "申请加好友";
constexpr std::string_view kKindRedPacket = "收到红包";
constexpr std::string_view kKindMessage = "收到消息";

constexpr std::string_view kAcceptedAction = "添加好友/成功";
constexpr std::string_view kAcceptFailedAction = "添加好友/失败";

constexpr std::string_view kFriendAcceptedLine = "自动添加好友！\r\n";
constexpr std::string_view kMessageSentLine = "发送消息！\r\n";
constexpr std::string_view kInvitedLine = "完成邀请入群！\r\n";
constexpr std::string_view kInvitedWholeTextLine = "邀请入群！\r\n";

std::vector<FlowRecord> ReadFlows(const state::TableModel& flowList) {
    std::vector<FlowRecord> flows;
    const std::size_t count = flowList.RowCount();
    flows.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const state::Cells cells = flowList.Row(i);
        // A row removed meanwhile reads as empty; it then matches nothing but an empty keyword,
        // so it is left out.
        if (cells.empty()) continue;
        flows.push_back(FlowRecord{cells[0], cells[1], cells[2], cells[3]});
    }
    return flows;
}

// What the engine keeps from row to row about the day's caps.
struct CapNotices {
    // The local day on which the cap of each kind was said in the prompt box.
    std::array<std::string, kPacedActionCount> saidOn;
};

// One taken event-log row and what the engine writes into it.
class RowWork {
  public:
    RowWork(wechat::WeChatContext& ctx, Pacer& pacer, CapNotices& notices, std::size_t row,
            EventLogRow taken, OptOutList* optOuts)
        : ctx_(ctx),
          window_(ctx.Window()),
          pacer_(pacer),
          notices_(notices),
          row_(row),
          taken_(std::move(taken)),
          optOuts_(optOuts) {}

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
    // Takes a count of `kind` for an action about to go out; when the day's cap is reached,
    // says so once a day and answers false.
    bool Admit(PacedAction kind);
    // Makes the exchange of `send`, and while the service refuses it for frequency makes it
    // again after the back-off pauses, kEngineSendTries times at most. Nothing when the day's
    // cap of `kind` held it back.
    template <typename Send>
    std::optional<wechat::ExchangeResult> WithRetries(PacedAction kind, Send send);

    // Sends the flow's reply (a text, or the picture its text names) and writes what was sent.
    void Reply(const std::string& flowReply);
    std::string PersonalReply(const std::string& flowReply) const;
    // [opt-out] A message that asks for no more broadcasts: answered here (once), not by the
    // flows. False when the message is no opt-out.
    bool OptOut();
    void Invite(const std::string& groupNames) {
        Write(EventLogRow::kAction, kFlowActionInvite);
        Write(EventLogRow::kDetail, groupNames);
        bool held = false;
        const wechat::InvitePacing pacing{
            .pause = [this](std::chrono::milliseconds pause) { return pacer_.Interval(pause); },
            .admit =
                [this, &held] {
                    held = !Admit(PacedAction::Invite);
                    return !held;
                },
        };
        const std::vector<wechat::ExchangeResult> results =
            wechat::InviteToGroup(ctx_, taken_.userName, groupNames, pacing);
        for (const wechat::ExchangeResult& result : results) {
            Note(result);
            if (!WentOut(result)) pacer_.Uncount(PacedAction::Invite, ctx_.GetClock().Now());
        }
        if (held && results.empty()) Write(EventLogRow::kDetail, kDailyCapDetail);
    }

    wechat::WeChatContext& ctx_;
    state::WindowState& window_;
    Pacer& pacer_;
    CapNotices& notices_;
    const std::size_t row_;
    const EventLogRow taken_;
    OptOutList* const optOuts_;
    bool attempted_ = false;
    bool tookEffect_ = false;
    bool interrupted_ = false;
};

bool RowWork::Admit(PacedAction kind) {
    const auto now = ctx_.GetClock().Now();
    if (pacer_.TryCount(kind, now)) return true;
    std::string& saidOn = notices_.saidOn[static_cast<std::size_t>(kind)];
    const std::string today = LocalDateText(now);
    if (saidOn != today) {
        saidOn = today;
        Prompt(DailyLimitLine(kind, pacer_.Settings().DailyLimit(kind), "自动回复"));
    }
    return false;
}

template <typename Send>
std::optional<wechat::ExchangeResult> RowWork::WithRetries(PacedAction kind, Send send) {
    for (int tries = 1;; ++tries) {
        if (!Admit(kind)) return std::nullopt;
        const wechat::ExchangeResult result = Note(send());
        if (!WentOut(result)) pacer_.Uncount(kind, ctx_.GetClock().Now());
        if (result.outcome != wechat::Outcome::RateLimited || tries >= kEngineSendTries) {
            return result;
        }
        if (!PauseAfterRateLimit(ctx_, tries)) {
            interrupted_ = true;
            return result;
        }
    }
}

void RowWork::Reply(const std::string& flowReply) {
    // [template] The flow's text as this person receives it (fields and variants filled).
    const std::string reply = PersonalReply(flowReply);
    const bool picture = IsPictureContent(reply);
    std::string shown = picture ? PicturePath(reply) : reply;
    const std::optional<wechat::ExchangeResult> result =
        WithRetries(picture ? PacedAction::Picture : PacedAction::Text, [&] {
            if (picture) return SendPictureFile(ctx_, taken_.userName, shown);
            // Each try from the flow's own text: SendText hands back its one-line form.
            shown = reply;
            return wechat::SendText(ctx_, shown, ctx_.session.OwnUserName(), taken_.userName);
        });
    if (!result) {
        Write(EventLogRow::kDetail, kDailyCapDetail);
        return;
    }
    Write(EventLogRow::kDetail, result->Ok() ? std::string_view(shown) : kSendFailedDetail);
}

void RowWork::FriendRequest() {
    if (window_.autoAcceptFriends.Get()) {
        const std::optional<wechat::ExchangeResult> accepted =
            WithRetries(PacedAction::Accept,
                        [&] { return wechat::AcceptFriend(ctx_, taken_.userName, taken_.ticket); });
        if (!accepted) {
            Write(EventLogRow::kAction, kAcceptFailedAction);
            Write(EventLogRow::kDetail, kDailyCapDetail);
        } else if (accepted->Ok()) {
            Write(EventLogRow::kAction, kAcceptedAction);
            ctx_.Workers().PumpWait(kAcceptToGreetingPauseMs);
            Prompt(kFriendAcceptedLine);
            window_.friendList.AppendRowIfKeyAbsent(
                state::ContactRow{"", taken_.name, taken_.userName, ""}.ToCells(),
                /*numberFirstCell=*/true);
            const std::string greeting = window_.greeting.Get();
            if (!greeting.empty()) {
                const std::optional<wechat::ExchangeResult> sent =
                    WithRetries(PacedAction::Text, [&] {
                        std::string sentForm = greeting;
                        return wechat::SendText(ctx_, sentForm, ctx_.session.OwnUserName(),
                                                taken_.userName);
                    });
                Write(EventLogRow::kDetail, !sent        ? kDailyCapDetail
                                            : sent->Ok() ? std::string_view(greeting)
                                                         : kSendFailedDetail);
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

std::string RowWork::PersonalReply(const std::string& flowReply) const {
    static const VariantPicker pick = RandomVariantPicker();
    TemplateTarget who{taken_.name, {}, {}};
    if (const auto row = window_.friendList.FindRow(state::ContactRow::kUserName, taken_.userName))
        who.remarkName = window_.friendList.Cell(*row, state::ContactRow::kRemarkName);
    if (const auto row = window_.groupList.FindRow(state::ContactRow::kUserName, taken_.userName))
        who.groupName = window_.groupList.Cell(*row, state::ContactRow::kName);
    return RenderContent(flowReply, who, ctx_.GetClock().Now(), pick);
}

bool RowWork::OptOut() {
    if (optOuts_ == nullptr) return false;
    const std::optional<std::string> reply = optOuts_->TakeMessage(
        window_.friendList, taken_.userName, taken_.name, taken_.content, ctx_.GetClock().Now());
    if (!reply) return false;
    Write(EventLogRow::kAction, kOptOutAction);
    if (!reply->empty()) {
        Reply(*reply);
        Prompt(kMessageSentLine);
    }
    Write(EventLogRow::kStatus, kHandledStatus);
    return true;
}

void RowWork::Message() {
    if (OptOut()) return;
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

// How a pass over the next row ended. A row that was only marked (nothing matched, nothing to
// accept) costs no pause, so a long run of such rows cannot hold back the next answer.
enum class Pass { NoRow, Marked, Sent };

Pass TakeNextRow(wechat::WeChatContext& ctx, Pacer& pacer, CapNotices& notices,
                 OptOutList* optOuts) {
    state::WindowState& window = ctx.Window();
    std::int64_t cursor = window.eventLogCursor.Number();
    if (cursor < 0) cursor = 0;
    const auto row = static_cast<std::size_t>(cursor);
    if (row >= window.eventLog.RowCount()) return Pass::NoRow;

    EventLogRow taken = EventLogRow::FromCells(window.eventLog.Row(row));
    // Moved on before any action, so that a row is taken once whatever its actions do.
    window.eventLogCursor.SetNumber(cursor + 1);

    const std::string kind = taken.kind;
    RowWork work(ctx, pacer, notices, row, std::move(taken), optOuts);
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
    return work.Attempted() ? Pass::Sent : Pass::Marked;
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

void AutoReplyEngine(wechat::WeChatContext& ctx, Pacer* pacer, OptOutList* optOuts) {
    state::WindowState& window = ctx.Window();
    runtime::Workers& workers = ctx.Workers();
    std::unique_ptr<Pacer> exact;
    if (pacer == nullptr) {
        PacingSettings settings;
        settings.jitterPercent = 0;
        exact = std::make_unique<Pacer>(settings);
        pacer = exact.get();
    }
    CapNotices notices;
    while (ctx.session.AutoReplyRunning && !workers.ShutdownRequested()) {
        // While the session is known to have ended no row is taken: its answers could not go
        // out, and the row would be lost.
        const Pass pass =
            ctx.session.SessionEnded ? Pass::NoRow : TakeNextRow(ctx, *pacer, notices, optOuts);
        if (pass == Pass::Marked) continue;
        if (window.prompt.ByteLength() > kPromptClearLimit) window.prompt.Clear();
        const std::chrono::milliseconds pause{kEnginePassPauseMs};
        if (!workers.PumpWait((pass == Pass::Sent ? pacer->Interval(pause) : pause).count()))
            return;
    }
}

}  // namespace wxp::marketing
