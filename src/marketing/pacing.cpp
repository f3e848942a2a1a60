/*
 * Time and count helpers behind pacing: quiet hours parsed from and printed as "HH:MM-HH:MM", a
 * minute of the local day tested against them, jittered intervals, and per-day counts of each
 * paced action. Days and minutes come from local time, so counts reset at local midnight.
 * DailyCounts holds a date text and one count per PacedAction under its own mutex. TryCount and
 * Uncount roll over to a new day first, while Count only reads.
 */
#include "marketing/pacing.h"

#include <charconv>
#include <ctime>
#include <limits>
#include <random>

namespace wxp::marketing {

namespace {

constexpr int kMinutesPerDay = 24 * 60;

std::tm LocalTime(std::chrono::system_clock::time_point time) {
    const std::time_t t = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    // localtime_r fills the caller's struct rather than a shared static one, so threads can call
    // this at once.
    localtime_r(&t, &local);
    return local;
}

std::optional<int> ParseClock(std::string_view text) {
    const auto colon = text.find(':');
    // Exactly two characters must follow the colon: "7:05" gives 425, while "07:5" and ":05" fail.
    // A sign is parsed but then fails the range check, so "24:00" and "-1:00" fail. "22:30" gives
    // 1350.
    if (colon == std::string_view::npos || colon == 0 || text.size() - colon != 3) {
        return std::nullopt;
    }
    int hours = -1;
    int minutes = -1;
    const auto h = std::from_chars(text.data(), text.data() + colon, hours);
    const auto m = std::from_chars(text.data() + colon + 1, text.data() + text.size(), minutes);
    if (h.ec != std::errc() || h.ptr != text.data() + colon || m.ec != std::errc() ||
        m.ptr != text.data() + text.size() || hours < 0 || hours > 23 || minutes < 0 ||
        minutes > 59) {
        return std::nullopt;
    }
    return hours * 60 + minutes;
}

std::string ClockText(int minute) {
    char text[32];
    // Expects a minute in 0..1439; 1350 prints "22:30".
    std::snprintf(text, sizeof text, "%02d:%02d", minute / 60, minute % 60);
    return text;
}

// Only ASCII spaces are trimmed, not tabs.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

}  // namespace

std::string_view DailyLimitName(PacedAction action) {
    switch (action) {
        case PacedAction::Text:
            return "DailyText";
        case PacedAction::Picture:
            return "DailyPicture";
        case PacedAction::Invite:
            return "DailyInvite";
        case PacedAction::Remark:
            return "DailyRemark";
        case PacedAction::Accept:
            return "DailyAccept";
    }
    // Reached only for a value outside the enum.
    return "DailyText";
}

std::optional<QuietHours> QuietHours::Parse(std::string_view text) {
    text = Trim(text);
    // Only the first dash splits. "22:00-07:30-08:00" fails because "07:30-08:00" has more than
    // two characters after its colon. "22:00 - 07:30" gives start 1320 and end 450.
    const auto dash = text.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const auto start = ParseClock(Trim(text.substr(0, dash)));
    const auto end = ParseClock(Trim(text.substr(dash + 1)));
    if (!start || !end) return std::nullopt;
    return QuietHours{*start, *end};
}

std::string QuietHours::ToText() const {
    return ClockText(startMinute) + "-" + ClockText(endMinute);
}

std::string QuietHours::EndText() const {
    return ClockText(endMinute);
}

bool QuietHours::Contains(int minuteOfDay) const {
    // Equal ends mean no quiet time at all, not the whole day. Otherwise the range is half-open: a
    // start of 1320 and end of 450 contain minute 60 but not 450 or 600.
    if (startMinute == endMinute) return false;
    if (startMinute < endMinute) return minuteOfDay >= startMinute && minuteOfDay < endMinute;
    return minuteOfDay >= startMinute || minuteOfDay < endMinute;  // wraps midnight
}

int QuietHours::MinutesUntilEnd(int minuteOfDay) const {
    // With an end of 450 and now 1380: (450 - 1380 + 1440) % 1440 = 510. At the end minute itself
    // the result is 0.
    return (endMinute - minuteOfDay + kMinutesPerDay) % kMinutesPerDay;
}

std::chrono::milliseconds Jittered(std::chrono::milliseconds centre, int jitterPercent) {
    // A centre so long that its spread would overflow is a wait "for ever" anyway.
    if (jitterPercent <= 0 || centre.count() <= 0 ||
        centre.count() > std::numeric_limits<std::int64_t>::max() / 200) {
        return centre;
    }
    // The percent is capped at 100, so the spread never exceeds the centre. Example: 10000 ms at
    // 30% gives a spread of 3000 and a draw in [7000, 13000].
    const std::int64_t spread = centre.count() * std::min(jitterPercent, 100) / 100;
    // Spread, not secrecy, is the point; one generator per thread needs no lock.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::int64_t> draw(centre.count() - spread,
                                                     centre.count() + spread);
    return std::chrono::milliseconds(std::max<std::int64_t>(0, draw(generator)));
}

std::string LocalDateText(std::chrono::system_clock::time_point time) {
    const std::tm local = LocalTime(time);
    char text[48];
    // Zero-padded year-month-day; DailyCounts compares this text to tell days apart.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    return text;
}

int LocalMinuteOfDay(std::chrono::system_clock::time_point time) {
    const std::tm local = LocalTime(time);
    return local.tm_hour * 60 + local.tm_min;
}

std::chrono::milliseconds UntilLocalMidnight(std::chrono::system_clock::time_point time) {
    std::tm local = LocalTime(time);
    local.tm_hour = 24;  // mktime normalises to the next day's midnight, across DST changes too
    local.tm_min = 0;
    local.tm_sec = 0;
    // -1 lets mktime work out daylight saving for the new date itself.
    local.tm_isdst = -1;
    const auto midnight = std::chrono::system_clock::from_time_t(std::mktime(&local));
    // At least 1 ms, so the result is never zero or negative.
    return std::max(std::chrono::milliseconds(1),
                    std::chrono::duration_cast<std::chrono::milliseconds>(midnight - time));
}

// Callers hold mutex_. Any change of date, forward or back, clears every count.
void DailyCounts::RollOver(const std::string& today) {
    if (date_ == today) return;
    date_ = today;
    counts_.fill(0);
}

bool DailyCounts::TryCount(PacedAction kind, int limit, std::chrono::system_clock::time_point now) {
    std::lock_guard lock(mutex_);
    RollOver(LocalDateText(now));
    int& count = counts_[static_cast<std::size_t>(kind)];
    // A limit of 0 or less means no cap.
    if (limit > 0 && count >= limit) return false;
    ++count;
    return true;
}

void DailyCounts::Uncount(PacedAction kind, std::chrono::system_clock::time_point now) {
    std::lock_guard lock(mutex_);
    RollOver(LocalDateText(now));
    int& count = counts_[static_cast<std::size_t>(kind)];
    // Never goes below zero, including right after a rollover.
    if (count > 0) --count;
}

int DailyCounts::Count(PacedAction kind, std::chrono::system_clock::time_point now) const {
    std::lock_guard lock(mutex_);
    // Being const, this does not roll over: a stale date reports 0 and leaves the stored counts as
    // they are.
    if (date_ != LocalDateText(now)) return 0;
    return counts_[static_cast<std::size_t>(kind)];
}

DailyCounts::Snapshot DailyCounts::Save() const {
    std::lock_guard lock(mutex_);
    return Snapshot{date_, counts_};
}

void DailyCounts::Restore(Snapshot snapshot) {
    std::lock_guard lock(mutex_);
    // The saved date is taken as it is. If it is not today, Count reports 0 and the next TryCount
    // clears the counts.
    date_ = std::move(snapshot.date);
    counts_ = snapshot.counts;
}

}  // namespace wxp::marketing
