#pragma once
// How fast the account may act: intervals spread around their centre so that sending does not
// look mechanical, a cap per kind of action and local calendar day, and quiet hours in which
// the broadcasts hold. The Parts' fixed waits are the centres; a jitter of 0 gives them exactly.

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace wxp::marketing {

// The kinds of action that count against a daily cap.
enum class PacedAction { Text, Picture, Invite, Remark, Accept };
inline constexpr std::size_t kPacedActionCount = 5;

// The cap's name as the configuration spells it ("DailyText", ...), used in prompt lines.
std::string_view DailyLimitName(PacedAction action);

// A daily span of local time, "HH:MM-HH:MM"; it may wrap midnight ("22:00-08:00"). Equal ends
// make an empty span.
struct QuietHours {
    int startMinute = 0;  // minutes after local midnight
    int endMinute = 0;

    static std::optional<QuietHours> Parse(std::string_view text);
    std::string ToText() const;
    bool Contains(int minuteOfDay) const;
    // Minutes from `minuteOfDay` (inside the span) until the span ends.
    int MinutesUntilEnd(int minuteOfDay) const;
    std::string EndText() const;  // "08:00"

    friend bool operator==(const QuietHours&, const QuietHours&) = default;
};

struct PacingSettings {
    int jitterPercent = 20;
    std::array<int, kPacedActionCount> dailyLimits{};  // 0: no limit
    std::optional<QuietHours> quietHours;
    int backoffSeconds = 60;
    // Broadcast messages one friend may receive per local day, over every round and both
    // contents; 0: no limit.
    int perFriendDaily = 1;

    int DailyLimit(PacedAction action) const {
        return dailyLimits[static_cast<std::size_t>(action)];
    }
    friend bool operator==(const PacingSettings&, const PacingSettings&) = default;
};

// `centre` drawn uniformly from centre ± jitterPercent %; never negative. 0 % gives `centre`.
std::chrono::milliseconds Jittered(std::chrono::milliseconds centre, int jitterPercent);

// Local calendar facts of a wall-clock time.
std::string LocalDateText(std::chrono::system_clock::time_point time);  // "2026-12-17"
int LocalMinuteOfDay(std::chrono::system_clock::time_point time);
// Time left until the next local midnight.
std::chrono::milliseconds UntilLocalMidnight(std::chrono::system_clock::time_point time);

// Counts per kind of action for one local calendar day, shared by every sender (the engine and
// both broadcasts). Thread-safe. A new day starts the counts at 0.
class DailyCounts {
  public:
    // Counts one action of `kind` at `now` when the cap allows it; false (and nothing counted)
    // when `limit` (> 0) actions of that kind were already counted today.
    bool TryCount(PacedAction kind, int limit, std::chrono::system_clock::time_point now);
    // Gives back a count taken for an action that was then not carried out on the service.
    void Uncount(PacedAction kind, std::chrono::system_clock::time_point now);
    int Count(PacedAction kind, std::chrono::system_clock::time_point now) const;

    // The day and counts as kept between runs; counts of another day than `date` read as 0.
    struct Snapshot {
        std::string date;
        std::array<int, kPacedActionCount> counts{};
    };
    Snapshot Save() const;
    void Restore(Snapshot snapshot);

  private:
    void RollOver(const std::string& today);

    mutable std::mutex mutex_;
    std::string date_;
    std::array<int, kPacedActionCount> counts_{};
};

}  // namespace wxp::marketing
