/*
 * Decides which broadcast settings are risky and words the confirmation asked before they are
 * used. IsRisky is the single test for both question builders. The interval sentence from
 * IntervalRisk and the rounds sentence kRoundsRisk are shared by the per-setting question and the
 * start question.
 */
#include "views/risk_text.h"

namespace wxp::views {

namespace {

std::string ListName(domain::BroadcastList list) {
    return list == domain::BroadcastList::Group ? "群发群" : "群发好友";
}

std::string IntervalRisk(std::int64_t seconds) {
    return "发送间隔 " + std::to_string(seconds) + " 秒，短于 " +
           std::to_string(kSafeIntervalSeconds) +
           " 秒：发得太密，微信容易判为骚扰，账号可能被限制发消息甚至封号。";
}

const char kRoundsRisk[] =
    "循环次数 0（不限制）：同样的内容会一轮接一轮地发给同一批对象，直到手动停止，"
    "容易被举报，账号可能被限制。";

}  // namespace

bool IsRisky(domain::Setting setting, std::int64_t value) {
    // Interval settings are compared against the threshold; any other setting is treated as a
    // rounds count, where only 0 (no limit) is risky. For example, an interval of 59 is risky and
    // 60 is not.
    return domain::IsInterval(setting) ? value < kSafeIntervalSeconds : value == 0;
}

std::string RiskQuestion(domain::Setting setting, std::int64_t value) {
    if (!IsRisky(setting, value)) return {};
    const std::string list = ListName(domain::ListOf(setting));
    if (domain::IsInterval(setting))
        return list + "的" + IntervalRisk(value) + "\n确定使用 " + std::to_string(value) +
               " 秒吗？";
    return list + "的" + kRoundsRisk + "\n确定不限制次数吗？";
}

std::string StartRiskQuestion(domain::BroadcastList list, std::int64_t interval,
                              std::int64_t rounds, bool askInterval, bool askRounds) {
    // The caller's ask flags are narrowed to settings that are really risky, so a flag set for a
    // safe value, such as interval 90 or rounds 3, adds no line.
    askInterval = askInterval && interval < kSafeIntervalSeconds;
    askRounds = askRounds && rounds == 0;
    // An empty result means no question needs asking.
    if (!askInterval && !askRounds) return {};
    std::string text = ListName(list) + "将按下面的设置开始：\n";
    if (askInterval) text += "· " + IntervalRisk(interval) + "\n";
    if (askRounds) text += std::string("· ") + kRoundsRisk + "\n";
    return text + "确定开始吗？";
}

}  // namespace wxp::views
