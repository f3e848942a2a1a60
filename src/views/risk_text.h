#pragma once
// The broadcast settings that put the account at risk, and the questions asked before they are
// used: a short interval reads to the service as flooding, endless rounds send the same
// contents to the same people again and again.

#include <cstdint>
#include <string>

#include "domain/broadcast_run.h"
#include "domain/settings.h"

namespace wxp::views {

// Intervals shorter than this are asked about.
inline constexpr std::int64_t kSafeIntervalSeconds = 60;

// Whether `value` of `setting` is one to ask about: an interval under a minute, or rounds 0
// (no limit).
bool IsRisky(domain::Setting setting, std::int64_t value);

// The question asked before `value` is taken into `setting`'s box, naming the risk; empty when
// the value is none to ask about.
std::string RiskQuestion(domain::Setting setting, std::int64_t value);

// The question asked before a broadcast starts with settings that were not asked about yet:
// each risky one (`askInterval`, `askRounds`) named with its risk. Empty when neither is asked.
std::string StartRiskQuestion(domain::BroadcastList list, std::int64_t interval,
                              std::int64_t rounds, bool askInterval, bool askRounds);

}  // namespace wxp::views
