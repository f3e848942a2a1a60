#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "wechat/outcome.h"
#include "wechat/session_events.h"

namespace wxp::program {

// What an operator watches of one account: counters and gauges kept in atomics, so that any
// worker may count while the metrics server renders them. The server sets the gauges it reads
// from the window and the session just before each scrape.
class Metrics {
  public:
    enum class EventKind { Message, RedPacket, FriendRequest };
    using TimePoint = std::chrono::system_clock::time_point;

    // One exchange of a WeChat action, counted by what it did and how it ended.
    void CountSend(wechat::ActionKind action, wechat::Outcome outcome);
    // One event that arrived (an event-log row).
    void CountEvent(EventKind kind);
    // A sync check sent at `time`, which the service may hold for half a minute.
    void NoteSyncCheckSent(TimePoint time);
    // A sync check the service answered at `time`.
    void NoteSyncCheck(TimePoint time);
    // A sync check that got no answer.
    void NoteSyncCheckFailed();
    void SetSignedIn(bool signedIn);
    // Signed in anew: a check that failed in an earlier session says nothing of this one.
    void NoteLoginCompleted();
    void SetContacts(std::uint64_t friends, std::uint64_t groups);
    void SetBroadcastPositions(std::int64_t group, std::int64_t friendPosition);

    std::uint64_t Sends(wechat::ActionKind action, wechat::Outcome outcome) const;
    std::uint64_t Events(EventKind kind) const;

    // Every metric in the Prometheus text format (version 0.0.4); ages are taken at `now`.
    std::string Render(TimePoint now) const;

    // Healthy: signed in, with a sync check answered within the last minute, or one under way
    // for less than a minute with none failed since the last answer or login (the service
    // holds a check for about 25 s: a fresh login is healthy from its first check, not from
    // that check's answer). Otherwise `reason` says why in one line.
    struct Health {
        bool healthy = false;
        std::string reason;
    };
    Health CheckHealth(TimePoint now) const;

  private:
    static constexpr std::size_t kActions = 5;
    static constexpr std::size_t kOutcomes = 7;
    static constexpr std::size_t kEventKinds = 3;
    static constexpr std::int64_t kNever = INT64_MIN;

    // Seconds since the last sync check, or a negative number when there was none.
    double SyncCheckAge(TimePoint now) const;

    std::array<std::array<std::atomic<std::uint64_t>, kOutcomes>, kActions> sends_{};
    std::array<std::atomic<std::uint64_t>, kEventKinds> events_{};
    std::atomic<std::int64_t> lastSyncCheckMs_{kNever};
    std::atomic<std::int64_t> syncCheckSentMs_{kNever};
    std::atomic<bool> syncCheckUnderWay_{false};
    std::atomic<bool> syncCheckFailed_{false};
    std::atomic<bool> signedIn_{false};
    std::atomic<std::uint64_t> friends_{0};
    std::atomic<std::uint64_t> groups_{0};
    std::atomic<std::int64_t> groupPosition_{0};
    std::atomic<std::int64_t> friendPosition_{0};
};

}  // namespace wxp::program
