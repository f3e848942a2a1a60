#pragma once
// The broadcasts' number settings as typed values. Every way in (a box of the window, the
// configuration, the kept state) reads text through ParseSetting; a value that cannot be used
// is refused there and the last valid one stays.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

#include "data/observers.h"
#include "domain/broadcast_run.h"

namespace wxp::domain {

enum class Setting : std::uint8_t { GroupInterval, GroupRounds, FriendInterval, FriendRounds };

inline constexpr bool IsInterval(Setting s) {
    return s == Setting::GroupInterval || s == Setting::FriendInterval;
}
inline constexpr BroadcastList ListOf(Setting s) {
    return s == Setting::GroupInterval || s == Setting::GroupRounds ? BroadcastList::Group
                                                                    : BroadcastList::Friend;
}

// The longest interval taken: ten years is "for ever" already, and keeps every time the
// broadcast computes from it within what a time point holds.
inline constexpr std::int64_t kMaxIntervalSeconds = 10LL * 366 * 24 * 3600;
inline constexpr std::int64_t kMaxRounds = 1'000'000'000;

// A whole decimal number (spaces around it allowed, no sign but an optional "+"): an interval
// of 1 to kMaxIntervalSeconds seconds, or 0 to kMaxRounds rounds. Anything else is nullopt.
std::optional<std::int64_t> ParseSetting(Setting setting, std::string_view text);

class SettingsListener {
  public:
    virtual void OnNumberChanged(Setting /*setting*/, std::int64_t /*value*/) {}
    virtual void OnAutoRemarkChanged(BroadcastList /*list*/, bool /*on*/) {}
    virtual void OnBackoffChanged(std::int64_t /*seconds*/) {}

  protected:
    ~SettingsListener() = default;
};

// The values the broadcasts work with; safe from any thread. The defaults are the boxes'
// initial values. Listeners hear each change on the changing thread, in order, and only when
// something changed. Whether a broadcast is on is not a setting: Running holds it.
class BroadcastSettings {
  public:
    BroadcastSettings() = default;
    BroadcastSettings(const BroadcastSettings&) = delete;
    BroadcastSettings& operator=(const BroadcastSettings&) = delete;

    std::int64_t IntervalSeconds(BroadcastList list) const;
    std::int64_t Rounds(BroadcastList list) const;  // 0: no limit
    std::int64_t Get(Setting setting) const;
    // Only a value ParseSetting could give is taken; false for any other.
    bool Set(Setting setting, std::int64_t value);

    // Whether the broadcast gives each receiver a remark as it sends to them.
    bool AutoRemark(BroadcastList list) const;
    void SetAutoRemark(BroadcastList list, bool on);

    // The first pause after a send refused for frequency or failed in transport; later pauses
    // in a row double it. Not positive: the default.
    std::int64_t BackoffSeconds() const { return backoff_.load(); }
    void SetBackoffSeconds(std::int64_t seconds);

    Observers<SettingsListener>& Listeners() { return listeners_; }

  private:
    // Held across a change and its notification, so that listeners hear changes in order.
    std::mutex order_;
    std::atomic<std::int64_t> backoff_{60};
    std::atomic<std::int64_t> values_[4] = {30, 0, 30, 1};
    std::atomic<bool> autoRemark_[2] = {false, false};
    Observers<SettingsListener> listeners_;
};

}  // namespace wxp::domain
