#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "data/clock.h"
#include "domain/model.h"
#include "program/state_file.h"
#include "program/state_window.h"
#include "program/state_writer.h"
#include "program/task_thread.h"

namespace wxp::program {

class Program;

struct StateKeeperOptions {
    // The desktop: the settings start from the kept ones, and the kept ticks are put back after
    // each login. Headless leaves both to the configuration.
    bool restoreSettings = true;
    // Start again after the first login whatever was running at the last stop.
    bool resumeWork = true;
    std::chrono::milliseconds writeDelay = std::chrono::seconds(1);
};

// Keeps the program's settings, the broadcasts' positions and what was running in
// <data dir>/state.ini, and puts them back at the next start. Watches the model for changes
// and has them written (debounced) by a StateWriter; other features may keep their own
// sections in the same file through File().
class StateKeeper final : private domain::AnsweringSettingsListener,
                          private domain::SettingsListener,
                          private domain::ContactListener,
                          private domain::RunningListener,
                          private domain::RunListener {
  public:
    StateKeeper(Program& program, StateKeeperOptions options);
    // Stop() if the owner has not.
    ~StateKeeper();
    StateKeeper(const StateKeeper&) = delete;
    StateKeeper& operator=(const StateKeeper&) = delete;

    // Reads the file and puts it into the model, says once in the prompt box when it cannot be
    // read, and from then on keeps every change. Call once, after the program has started, so
    // that the report follows the instruction lines.
    void Restore();

    // After each completed login: the kept ticks go back onto the refilled lists; after
    // the first, what was running is started again (resumeWork), said with notice::WorkResumed.
    // After a login that follows a sign-out, what the sign-out held runs again (answering, and the
    // broadcasts, which wait by themselves), with the same line.
    void AfterLogin();

    // Stops watching and writes what changed since the last write. Call after the program's
    // workers have ended, so the positions are final.
    void Stop();

    StateFile& File() { return file_; }
    StateWriter& Writer() { return *writer_; }

  private:
    static constexpr std::size_t kGroup = 0;
    static constexpr std::size_t kFriend = 1;

    // A contact of a list, by index when it was seen and by name.
    struct Arrival {
        std::size_t row = 0;
        std::string name;
    };

    void OnAutoAcceptChanged(bool on) override;
    void OnGreetingChanged(const std::string& greeting) override;
    void OnNumberChanged(domain::Setting setting, std::int64_t value) override;
    void OnAutoRemarkChanged(domain::BroadcastList list, bool on) override;
    void OnAppended(const domain::ContactList& list, std::size_t first, std::size_t count) override;
    void OnTicksChanged(const domain::ContactList& list, std::size_t first,
                        std::size_t count) override;
    void OnRemoved(const domain::ContactList& list, std::size_t index) override;
    void OnCleared(const domain::ContactList& list) override;
    void OnWorkChanged(domain::Work work, bool on) override;
    void OnSessionChanged(domain::SessionState state) override;
    void OnRunMoved(domain::BroadcastList list, const domain::RunPosition& position) override;

    domain::ContactList& ListAt(std::size_t i);
    // kGroup or kFriend for the two target lists.
    std::optional<std::size_t> ListIndex(const domain::ContactList& list) const;
    void TargetsChanged(const domain::ContactList& list);
    std::vector<std::string> KeptNamesLocked(std::size_t i,
                                             const std::vector<std::string>& ticked) const;
    void NoteArrivals(std::size_t i, std::uint64_t fill, std::size_t first, std::size_t count);
    void TickArrivals(std::size_t i, std::uint64_t fill, const std::vector<Arrival>& arrivals);
    void Capture();
    void Resume();
    void ResumeAfterSignOut();

    Program& program_;
    const StateKeeperOptions options_;
    StateFile file_;
    std::unique_ptr<StateWriter> writer_;

    std::mutex mutex_;
    KeptWork kept_;  // as read at the start
    // Per contact list: the names to keep. Until a fill of the list has had the kept ticks put
    // back (`ticksApplied_`), its rows can only add to them: the names still `waiting_` to be
    // ticked stay kept, and whatever the user ticked on the fresh rows is kept beside them.
    // Afterwards `waiting_` holds the kept names that had no row then (a group that comes with a
    // later sync): they stay kept, and the first rows to bear one are ticked. Such a name is
    // `arriving_` from the moment its row is seen until the tick is on it.
    std::array<std::vector<std::string>, 2> targets_;
    std::array<std::vector<std::string>, 2> waiting_;
    std::array<std::vector<std::string>, 2> arriving_;
    std::array<bool, 2> ticksApplied_{};
    std::array<std::uint64_t, 2> fills_{};  // times the list was emptied for a new fill
    std::array<bool, 2> running_{};
    std::array<bool, 2> startedHere_{};  // run started in this process: its rounds are live
    bool autoReply_ = false;
    bool loggedIn_ = false;
    bool signedOut_ = false;  // a sign-out came since the last completed login
    bool watching_ = false;
    bool stopped_ = false;

    // Ticks for rows that arrive after the kept ones went back: they are seen inside a
    // notification, where no tick may be set.
    TaskThread ticker_;
};

}  // namespace wxp::program
