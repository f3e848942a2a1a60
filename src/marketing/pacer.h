#pragma once
// The one pacing object of a program, shared by the engine, both broadcasts and the invitation
// path: its settings (which the user may change while work runs), the day's counts, and the
// intervals drawn around their centres.

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

#include "marketing/pacing.h"
#include "wechat/outcome.h"

namespace wxp::marketing {

class Pacer {
  public:
    explicit Pacer(PacingSettings settings = {});
    Pacer(const Pacer&) = delete;
    Pacer& operator=(const Pacer&) = delete;

    PacingSettings Settings() const;
    void SetSettings(const PacingSettings& settings);

    // `centre` drawn within ± the jitter; exactly `centre` with a jitter of 0.
    std::chrono::milliseconds Interval(std::chrono::milliseconds centre) const;

    // Takes one count of `kind` for an action about to go on the wire; false (nothing counted)
    // when today's cap is reached.
    bool TryCount(PacedAction kind, std::chrono::system_clock::time_point now);
    // Gives a count back for an action that did not go out after all.
    void Uncount(PacedAction kind, std::chrono::system_clock::time_point now);
    int Count(PacedAction kind, std::chrono::system_clock::time_point now) const;

    // The quiet hours when `now` falls inside them.
    std::optional<QuietHours> QuietAt(std::chrono::system_clock::time_point now) const;

    // The day's counts as kept between runs.
    DailyCounts::Snapshot SaveCounts() const { return counts_.Save(); }
    void RestoreCounts(DailyCounts::Snapshot snapshot);

    // Called (on the thread that made it) after every change of the settings or the counts, so
    // that they can be kept; set it before work starts or while none runs.
    void SetChangeHook(std::function<void()> hook);

  private:
    void Changed() const;

    mutable std::mutex mutex_;
    PacingSettings settings_;
    std::function<void()> hook_;
    DailyCounts counts_;
};

// Whether an action that ended this way went out: a send the service refused for frequency, a
// session that had ended or a file that could not be read delivered nothing, and gives its
// count back.
bool WentOut(const wechat::ExchangeResult& result);

}  // namespace wxp::marketing
