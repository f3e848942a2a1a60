/*
 * Builds the status texts for the window line, the tray tooltip, the title and the close question
 * from one StatusFacts snapshot. StatusOf fills the snapshot from the model but leaves each
 * broadcast's progress empty for the caller to supply; every other function only reads it.
 * Session, answering and each broadcast list have a full and a short formatter, and Join combines
 * their results while skipping empty parts. The now time point is only passed on to the progress
 * formatters.
 */
#include "views/status_text.h"

#include <vector>

#include "views/broadcast_progress_text.h"

namespace wxp::views {

namespace {

using domain::AnsweringState;
using domain::BroadcastList;
using domain::BroadcastPhase;
using domain::SessionState;

constexpr std::string_view kSeparator = " ｜ ";

std::string_view ListName(BroadcastList list) {
    return list == BroadcastList::Group ? "群发群" : "群发好友";
}

// The round in hand: the progress's when one was heard, else the one after those completed.
std::int64_t RoundOf(const StatusFacts::Broadcast& b) {
    // For example, with no progress heard and 2 rounds done, the round shown is 3.
    return b.progress ? b.progress->round : b.roundsDone + 1;
}

std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (const std::string& part : parts) {
        // Empty parts are skipped before the separator is added, so a part that formats to nothing
        // never leaves a doubled separator.
        if (part.empty()) continue;
        if (!text.empty()) text += separator;
        text += part;
    }
    return text;
}

std::string ShortSession(const StatusFacts& facts) {
    switch (facts.session) {
        case SessionState::SignedIn:
            // The short form shows just the account name, falling back to a generic word when the
            // name is empty.
            return facts.account.empty() ? "已登录" : facts.account;
        case SessionState::Resuming:
            return "正在登录";
        case SessionState::SignedOut:
            return "未登录";
    }
    return {};
}

std::string ShortAnswering(const StatusFacts& facts) {
    // The waiting count is appended only when positive, in the same way for every answering state.
    const std::string waiting =
        facts.waiting > 0 ? "，待回复 " + std::to_string(facts.waiting) : std::string();
    switch (facts.answering) {
        case AnsweringState::Running:
            return "自动回复中" + waiting;
        case AnsweringState::Held:
            return "自动回复暂停" + waiting;
        case AnsweringState::Off:
            return "自动回复未开启" + waiting;
    }
    return {};
}

std::string ShortBroadcast(const StatusFacts& facts, BroadcastList list,
                           std::chrono::system_clock::time_point now) {
    const StatusFacts::Broadcast& b = facts.Of(list);
    const std::string name(ListName(list));
    // A broadcast that is off reads as finished only when its last heard progress reached Done;
    // without progress it reads as not on.
    if (!b.on)
        return name +
               (b.progress && b.progress->phase == BroadcastPhase::Done ? "已完成" : "未开启");
    std::string text = name + "第 " + std::to_string(RoundOf(b)) + " 轮";
    // With progress, the phase text is taken from the progress as passed through ProgressInSession
    // with the current session. Without progress, a signed-out session adds the
    // continue-after-login note; otherwise only the round is shown.
    if (b.progress)
        text += "，" + PhaseText(ProgressInSession(*b.progress, facts.session), now);
    else if (facts.session == SessionState::SignedOut)
        text += "，已退出登录，重新登录后继续";
    return text;
}

}  // namespace

// Per list, only the on flag and the completed rounds are read; progress stays nullopt.
StatusFacts StatusOf(const domain::Model& model) {
    StatusFacts facts;
    facts.session = model.running.Session();
    facts.account = model.account.Name();
    facts.answering = model.running.Answering();
    facts.waiting = model.inbox.UnfinishedCount();
    for (const BroadcastList list : {BroadcastList::Group, BroadcastList::Friend}) {
        StatusFacts::Broadcast& b = facts.Of(list);
        b.on = model.running.IsOn(domain::WorkOf(list));
        // roundsDone comes from the run's Position(), independent of any progress event.
        b.roundsDone = model.Run(list).Position().rounds;
    }
    return facts;
}

std::string SessionStatus(const StatusFacts& facts) {
    switch (facts.session) {
        case SessionState::SignedIn:
            return facts.account.empty() ? "已登录" : "已登录：" + facts.account;
        case SessionState::Resuming:
            return facts.account.empty() ? "正在登录，加载联系人"
                                         : "正在登录：" + facts.account + "，加载联系人";
        case SessionState::SignedOut:
            return "未登录，等待扫码";
    }
    return {};
}

std::string AnsweringStatus(const StatusFacts& facts) {
    // The count is built up front but appears only when waiting is positive.
    const std::string count = std::to_string(facts.waiting);
    switch (facts.answering) {
        case AnsweringState::Running:
            return "自动回复：运行中" + (facts.waiting > 0 ? "，待回复 " + count + " 条" : "");
        case AnsweringState::Held:
            return "自动回复：已暂停，重新登录后继续" +
                   (facts.waiting > 0 ? "，待回复 " + count + " 条" : "");
        case AnsweringState::Off:
            // When answering is off, waiting messages are phrased as unanswered rather than as
            // waiting for a reply.
            return "自动回复：未开启" + (facts.waiting > 0 ? "，" + count + " 条未回复" : "");
    }
    return {};
}

std::string BroadcastStatus(const StatusFacts& facts, BroadcastList list,
                            std::chrono::system_clock::time_point now) {
    const StatusFacts::Broadcast& b = facts.Of(list);
    const std::string name = std::string(ListName(list)) + "：";
    if (!b.on)
        return name +
               (b.progress && b.progress->phase == BroadcastPhase::Done ? "已完成" : "未开启");
    // Known progress replaces the round-only wording with the full ProgressText.
    if (b.progress) return name + ProgressText(ProgressInSession(*b.progress, facts.session), now);
    const std::string round = "第 " + std::to_string(RoundOf(b)) + " 轮";
    if (facts.session == SessionState::SignedOut)
        return name + round + " · 已退出登录，重新登录后继续";
    // The broadcast is on, no progress has been heard and the session is not signed out, so the
    // round is shown as about to start.
    return name + round + " · 即将开始";
}

std::string StatusLine(const StatusFacts& facts, std::chrono::system_clock::time_point now,
                       StatusLength length) {
    // The short and full lines differ only in which formatter builds each part; order and
    // separator are the same.
    if (length == StatusLength::Short)
        return Join({ShortSession(facts), ShortAnswering(facts),
                     ShortBroadcast(facts, BroadcastList::Group, now),
                     ShortBroadcast(facts, BroadcastList::Friend, now)},
                    kSeparator);
    return Join({SessionStatus(facts), AnsweringStatus(facts),
                 BroadcastStatus(facts, BroadcastList::Group, now),
                 BroadcastStatus(facts, BroadcastList::Friend, now)},
                kSeparator);
}

std::string StatusTip(std::string_view heading, const StatusFacts& facts,
                      std::chrono::system_clock::time_point now) {
    // The heading goes first on its own line; an empty heading is dropped by Join.
    return Join({std::string(heading), SessionStatus(facts), AnsweringStatus(facts),
                 BroadcastStatus(facts, BroadcastList::Group, now),
                 BroadcastStatus(facts, BroadcastList::Friend, now)},
                "\n");
}

std::string StatusTitle(std::string_view appTitle, const StatusFacts& facts) {
    // No countdown part is included, so the title changes only when the session, the answering
    // state, an on flag or a round changes.
    std::vector<std::string> parts{ShortSession(facts)};
    // Answering that is off adds no part to the title.
    if (facts.answering == AnsweringState::Running) parts.emplace_back("自动回复中");
    if (facts.answering == AnsweringState::Held) parts.emplace_back("自动回复暂停");
    for (const BroadcastList list : {BroadcastList::Group, BroadcastList::Friend}) {
        const StatusFacts::Broadcast& b = facts.Of(list);
        if (b.on)
            parts.push_back(std::string(ListName(list)) + "第 " + std::to_string(RoundOf(b)) +
                            " 轮");
    }
    return std::string(appTitle) + " - " + Join(parts, " · ");
}

bool WorkRuns(const StatusFacts& facts) {
    return facts.answering != AnsweringState::Off || facts.group.on || facts.friends.on;
}

std::string CloseQuestion(const StatusFacts& facts) {
    // Empty means closing stops nothing, so no question is needed.
    if (!WorkRuns(facts)) return {};
    std::vector<std::string> works;
    if (facts.answering != AnsweringState::Off) {
        std::string answering = "自动回复";
        // A positive waiting count takes precedence over the held note: held with 3 waiting shows
        // the count, and held with 0 waiting shows the login note.
        if (facts.waiting > 0)
            answering += "（待回复 " + std::to_string(facts.waiting) + " 条）";
        else if (facts.answering == AnsweringState::Held)
            answering += "（等待重新登录）";
        works.push_back(std::move(answering));
    }
    for (const BroadcastList list : {BroadcastList::Group, BroadcastList::Friend}) {
        const StatusFacts::Broadcast& b = facts.Of(list);
        if (b.on)
            works.push_back(std::string(ListName(list)) + "（第" + std::to_string(RoundOf(b)) +
                            "轮）");
    }
    std::string text = "正在运行：" + Join(works, "、") + "，关闭后停止。";
    // The line about kept messages is added only when answering is not off and at least one
    // message waits.
    if (facts.answering != AnsweringState::Off && facts.waiting > 0)
        text += "\n未回复的 " + std::to_string(facts.waiting) +
                " 条消息会保留：下次启动时若不用重新扫码，会接着回复；需要重新扫码则不再回复。";
    return text;
}

}  // namespace wxp::views
