/*
 * Parses and holds the broadcasts' numbers. ParseSetting and BroadcastSettings::Set share one
 * range rule, so typed text and direct values pass the same test. The values live in atomics that
 * readers load without a lock. Each setter holds order_ across its exchange and its notification,
 * so listeners hear changes in the order they were made, and hear nothing when the value was
 * already held.
 */
#include "domain/settings.h"

#include <charconv>

namespace wxp::domain {

namespace {

std::size_t IndexOf(Setting setting) {
    return static_cast<std::size_t>(setting);
}

bool InRange(Setting setting, std::int64_t value) {
    // For example, 0 passes for GroupRounds but not for GroupInterval, and 1 passes for both.
    return IsInterval(setting) ? value >= 1 && value <= kMaxIntervalSeconds
                               : value >= 0 && value <= kMaxRounds;
}

}  // namespace

std::optional<std::int64_t> ParseSetting(Setting setting, std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::nullopt;
    // Spaces and tabs are trimmed at both ends, so " 60\t" becomes "60". The last non-blank
    // character lies at or after `first`, so the length is at least 1.
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    // A single '+' is dropped. A '-', a second '+' or a lone '+' then fails the digit test below,
    // which keeps the minus sign from_chars would accept out of the value.
    if (text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Inner spaces or trailing letters leave end short of the text's end, as with "6 0". A number
    // too big for int64 gives an error.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (!InRange(setting, value)) return std::nullopt;
    return value;
}

std::int64_t BroadcastSettings::IntervalSeconds(BroadcastList list) const {
    return Get(list == BroadcastList::Group ? Setting::GroupInterval : Setting::FriendInterval);
}

std::int64_t BroadcastSettings::Rounds(BroadcastList list) const {
    return Get(list == BroadcastList::Group ? Setting::GroupRounds : Setting::FriendRounds);
}

std::int64_t BroadcastSettings::Get(Setting setting) const {
    return values_[IndexOf(setting)].load();
}

bool BroadcastSettings::Set(Setting setting, std::int64_t value) {
    if (!InRange(setting, value)) return false;
    std::lock_guard order(order_);
    if (values_[IndexOf(setting)].exchange(value) == value) return true;
    listeners_.ForEach([&](SettingsListener& l) { l.OnNumberChanged(setting, value); });
    return true;
}

bool BroadcastSettings::AutoRemark(BroadcastList list) const {
    return autoRemark_[static_cast<std::size_t>(list)].load();
}

void BroadcastSettings::SetAutoRemark(BroadcastList list, bool on) {
    std::lock_guard order(order_);
    if (autoRemark_[static_cast<std::size_t>(list)].exchange(on) == on) return;
    listeners_.ForEach([&](SettingsListener& l) { l.OnAutoRemarkChanged(list, on); });
}

void BroadcastSettings::SetBackoffSeconds(std::int64_t seconds) {
    std::lock_guard order(order_);
    if (backoff_.exchange(seconds) == seconds) return;
    listeners_.ForEach([&](SettingsListener& l) { l.OnBackoffChanged(seconds); });
}

}  // namespace wxp::domain
