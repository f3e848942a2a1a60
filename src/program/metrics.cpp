/*
 * Keeps one account's counters and gauges in atomics and turns them into Prometheus text or a
 * health verdict. CountSend and CountEvent add to counters, and the sync-check notes (sent,
 * answered, failed) set the timestamps and flags that SyncCheckAge and CheckHealth read. Render
 * writes each family's HELP and TYPE lines and then its samples, with outcome labels in the fixed
 * order of kOutcomeOrder.
 */
#include "program/metrics.h"

#include <algorithm>
#include <cstdio>

namespace wxp::program {
namespace {

using wechat::Outcome;

// Column order of sends_ and of the outcome labels in Render; its length must equal kOutcomes (7).
constexpr Outcome kOutcomeOrder[] = {Outcome::Done,      Outcome::RateLimited, Outcome::SignedOut,
                                     Outcome::Refused,   Outcome::Transport,   Outcome::BrokenReply,
                                     Outcome::LocalFault};
// Indexed by ActionKind and EventKind cast to size_t, so their order must follow those enums'
// values and their lengths kActions and kEventKinds.
constexpr const char* kActionNames[] = {"text", "picture", "invite", "accept", "remark"};
constexpr const char* kEventNames[] = {"message", "red_packet", "friend_request"};

// How long the service may stay silent before the account counts as unhealthy: it holds a
// sync check for about 25 s, so a minute without one answered means the loop is stuck.
constexpr double kSyncCheckSilenceSeconds = 60;

// Times are kept as milliseconds since the clock's epoch, so each fits in one std::int64_t atomic.
std::int64_t Milliseconds(Metrics::TimePoint time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

// Writes the two lines that precede a family's samples: "# HELP name help" and "# TYPE name type".
void Family(std::string& out, const char* name, const char* type, const char* help) {
    out += "# HELP ";
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += ' ';
    out += type;
    out += '\n';
}

// %.17g prints enough digits to read back the same double; 32 bytes hold its longest form, such as
// "-1.2345678901234567e+308".
void Sample(std::string& out, const std::string& nameAndLabels, double value) {
    char number[32];
    std::snprintf(number, sizeof number, "%.17g", value);
    out += nameAndLabels;
    out += ' ';
    out += number;
    out += '\n';
}

// An outcome missing from the table is counted in the last column, LocalFault.
std::size_t IndexOf(Outcome outcome) {
    for (std::size_t i = 0; i < std::size(kOutcomeOrder); ++i) {
        if (kOutcomeOrder[i] == outcome) return i;
    }
    return std::size(kOutcomeOrder) - 1;
}

}  // namespace

void Metrics::CountSend(wechat::ActionKind action, Outcome outcome) {
    sends_[static_cast<std::size_t>(action)][IndexOf(outcome)].fetch_add(1);
}

void Metrics::CountEvent(EventKind kind) {
    events_[static_cast<std::size_t>(kind)].fetch_add(1);
}

// Marks a check as held by the service until NoteSyncCheck or NoteSyncCheckFailed clears the mark.
void Metrics::NoteSyncCheckSent(TimePoint time) {
    syncCheckSentMs_.store(Milliseconds(time));
    syncCheckUnderWay_.store(true);
}

// An answer also clears an earlier failure, so one good check restores health.
void Metrics::NoteSyncCheck(TimePoint time) {
    lastSyncCheckMs_.store(Milliseconds(time));
    syncCheckUnderWay_.store(false);
    syncCheckFailed_.store(false);
}

void Metrics::NoteSyncCheckFailed() {
    syncCheckUnderWay_.store(false);
    syncCheckFailed_.store(true);
}

void Metrics::SetSignedIn(bool signedIn) {
    signedIn_.store(signedIn);
}

void Metrics::NoteLoginCompleted() {
    syncCheckFailed_.store(false);
    signedIn_.store(true);
}

void Metrics::SetContacts(std::uint64_t friends, std::uint64_t groups) {
    friends_.store(friends);
    groups_.store(groups);
}

void Metrics::SetBroadcastPositions(std::int64_t group, std::int64_t friendPosition) {
    groupPosition_.store(group);
    friendPosition_.store(friendPosition);
}

std::uint64_t Metrics::Sends(wechat::ActionKind action, Outcome outcome) const {
    return sends_[static_cast<std::size_t>(action)][IndexOf(outcome)].load();
}

std::uint64_t Metrics::Events(EventKind kind) const {
    return events_[static_cast<std::size_t>(kind)].load();
}

// Clamped at zero, so a clock that stepped back never yields a negative age, which would read as
// "never".
double Metrics::SyncCheckAge(TimePoint now) const {
    const std::int64_t last = lastSyncCheckMs_.load();
    if (last == kNever) return -1;
    const std::int64_t age = Milliseconds(now) - last;
    return age > 0 ? static_cast<double>(age) / 1000.0 : 0.0;
}

std::string Metrics::Render(TimePoint now) const {
    std::string out;
    Family(out, "wxpilot_signed_in", "gauge", "1 while the account is signed in, else 0.");
    Sample(out, "wxpilot_signed_in", signedIn_.load() ? 1 : 0);

    Family(out, "wxpilot_contacts", "gauge", "Rows of the friend and group lists.");
    Sample(out, "wxpilot_contacts{list=\"friend\"}", static_cast<double>(friends_.load()));
    Sample(out, "wxpilot_contacts{list=\"group\"}", static_cast<double>(groups_.load()));

    Family(out, "wxpilot_events_total", "counter",
           "Messages, red packets and friend requests received.");
    for (std::size_t k = 0; k < kEventKinds; ++k) {
        Sample(out, std::string("wxpilot_events_total{kind=\"") + kEventNames[k] + "\"}",
               static_cast<double>(events_[k].load()));
    }

    Family(out, "wxpilot_sends_total", "counter", "WeChat actions by kind and outcome.");
    for (std::size_t a = 0; a < kActions; ++a) {
        for (std::size_t o = 0; o < kOutcomes; ++o) {
            Sample(out,
                   std::string("wxpilot_sends_total{action=\"") + kActionNames[a] +
                       "\",outcome=\"" + std::string(wechat::OutcomeName(kOutcomeOrder[o])) + "\"}",
                   static_cast<double>(sends_[a][o].load()));
        }
    }

    Family(out, "wxpilot_broadcast_position", "gauge",
           "Where each broadcast resumes in its list (the hidden position counter).");
    Sample(out, "wxpilot_broadcast_position{list=\"group\"}",
           static_cast<double>(groupPosition_.load()));
    Sample(out, "wxpilot_broadcast_position{list=\"friend\"}",
           static_cast<double>(friendPosition_.load()));

    // No sync check yet has no age; Prometheus reads NaN as "no value".
    Family(out, "wxpilot_last_sync_check_age_seconds", "gauge",
           "Seconds since the service last answered a sync check.");
    const double age = SyncCheckAge(now);
    if (age < 0) {
        out += "wxpilot_last_sync_check_age_seconds NaN\n";
    } else {
        Sample(out, "wxpilot_last_sync_check_age_seconds", age);
    }
    return out;
}

// Cases run from best down: a fresh answer wins, then a failure outranks a check under way.
// Example: last answer 90 s ago, check sent 20 s ago and still held, gives healthy; sent 70 s ago,
// it gives "a sync check held for 70 s without an answer".
Metrics::Health Metrics::CheckHealth(TimePoint now) const {
    if (!signedIn_.load()) return {false, "not signed in"};
    const double age = SyncCheckAge(now);
    if (age >= 0 && age <= kSyncCheckSilenceSeconds) return {true, "ok"};
    // Truncates to whole seconds: 61.9 becomes "61 s".
    const auto seconds = [](double s) { return std::to_string(static_cast<long>(s)) + " s"; };
    const std::string answered =
        age < 0 ? "none answered yet" : "none answered for " + seconds(age);
    if (syncCheckFailed_.load()) return {false, "the last sync check failed, " + answered};
    if (syncCheckUnderWay_.load()) {
        const std::int64_t sentMs = syncCheckSentMs_.load();
        // max keeps a send time later than now at zero seconds held.
        const double held = std::max<double>(0, (Milliseconds(now) - sentMs) / 1000.0);
        if (held <= kSyncCheckSilenceSeconds) return {true, "ok"};
        return {false, "a sync check held for " + seconds(held) + " without an answer"};
    }
    // Signed in with no check under way: no answer ever gives this reason, an old answer the next.
    if (age < 0) return {false, "no sync check under way yet"};
    return {false, "no sync check answered for " + seconds(age)};
}

}  // namespace wxp::program
