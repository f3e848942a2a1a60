/*
 * Keeps signed-in browsers in a map from a random id to the session's CSRF token, its expiry and
 * an opening counter, and keeps per-address times of failed sign-ins; one mutex guards both maps.
 * A session expires lazily: CsrfOf erases one it finds past its time, and at the cap the lowest
 * counter (the earliest opened) is evicted. Failures older than the window are pruned on every
 * Limited and NoteFailure call.
 */
#include "program/console/sessions.h"

#include <algorithm>

#include "program/console/access_code.h"

namespace wxp::program::console {
namespace {
// Addresses remembered for the sign-in limit; more than this many failing at once are forgotten
// oldest first rather than grow without end.
constexpr std::size_t kMaxRememberedAddresses = 4096;
}  // namespace

Sessions::Sessions(Clock& clock, SessionLimits limits) : clock_(clock), limits_(limits) {}

std::optional<Sessions::Opened> Sessions::Open() {
    // Both tokens are drawn before the lock is taken; an empty token means the random source
    // failed.
    Opened opened{RandomToken(32), RandomToken(32)};
    if (opened.id.empty() || opened.csrf.empty()) return std::nullopt;
    std::lock_guard lock(mutex_);
    // At the cap the earliest-opened session goes even if it is still in use or another has
    // expired; with the default of 32, the 33rd sign-in drops the first.
    if (sessions_.size() >= limits_.sessions) {
        const auto oldest = std::min_element(
            sessions_.begin(), sessions_.end(),
            [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
        sessions_.erase(oldest);
    }
    sessions_[opened.id] = Entry{opened.csrf, clock_.Now() + limits_.lifetime, ++opened_};
    return opened;
}

std::optional<std::string> Sessions::CsrfOf(std::string_view id) {
    if (id.empty()) return std::nullopt;
    std::lock_guard lock(mutex_);
    const auto found = sessions_.find(id);
    if (found == sessions_.end()) return std::nullopt;
    // A session whose expiry equals the current time already counts as expired.
    if (clock_.Now() >= found->second.expires) {
        sessions_.erase(found);
        return std::nullopt;
    }
    return found->second.csrf;
}

void Sessions::Close(std::string_view id) {
    std::lock_guard lock(mutex_);
    if (const auto found = sessions_.find(id); found != sessions_.end()) sessions_.erase(found);
}

std::size_t Sessions::Count() const {
    std::lock_guard lock(mutex_);
    return sessions_.size();
}

void Sessions::ForgetOldFailures(std::chrono::system_clock::time_point now) {
    for (auto it = failures_.begin(); it != failures_.end();) {
        auto& times = it->second;
        while (!times.empty() && now - times.front() >= limits_.failureWindow) times.pop_front();
        it = times.empty() ? failures_.erase(it) : std::next(it);
    }
}

bool Sessions::Limited(const std::string& address) {
    std::lock_guard lock(mutex_);
    ForgetOldFailures(clock_.Now());
    const auto found = failures_.find(address);
    // With the defaults, the fifth failure within 60 seconds makes the address limited until its
    // oldest failure leaves the window.
    return found != failures_.end() && found->second.size() >= limits_.failures;
}

void Sessions::NoteFailure(const std::string& address) {
    std::lock_guard lock(mutex_);
    const auto now = clock_.Now();
    ForgetOldFailures(now);
    // At the cap, a new address evicts the one that sorts first in the map; an address already
    // present just gains another time.
    if (failures_.size() >= kMaxRememberedAddresses && !failures_.contains(address))
        failures_.erase(failures_.begin());
    failures_[address].push_back(now);
}

}  // namespace wxp::program::console
