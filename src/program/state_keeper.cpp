#include "program/state_keeper.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "marketing/friend_broadcast.h"
#include "marketing/group_broadcast.h"
#include "program/marketing_settings.h"
#include "program/program.h"
#include "program/resume_broadcast.h"
#include "program/state_pacing.h"
#include "program/state_schedule.h"

namespace wxp::program {

namespace {

constexpr marketing::BroadcastList kKinds[] = {marketing::BroadcastList::Group,
                                               marketing::BroadcastList::Friend};

std::size_t IndexOf(marketing::BroadcastList kind) {
    return kind == marketing::BroadcastList::Group ? 0 : 1;
}

// `kept` followed by the names of `ticked` it does not hold yet.
std::vector<std::string> Union(std::vector<std::string> kept,
                               const std::vector<std::string>& ticked) {
    for (const std::string& name : ticked)
        if (std::find(kept.begin(), kept.end(), name) == kept.end()) kept.push_back(name);
    return kept;
}

}  // namespace

StateKeeper::StateKeeper(Program& program, StateKeeperOptions options)
    : program_(program), options_(options), file_(program.DataDir() / kStateFileName) {
    writer_ = std::make_unique<StateWriter>(
        file_, program.GetClock(), [this] { Capture(); }, options_.writeDelay);
}

StateKeeper::~StateKeeper() {
    Stop();
}

void StateKeeper::Restore() {
    domain::Model& model = program_.Model();
    const StateFile::Load load = file_.Read();
    if (load.status == StateFile::LoadStatus::Unreadable) {
        model.notices.Publish(
            domain::notice::StateFileUnreadable{file_.Path().string(), load.problem});
    }

    const KeptWork kept = ReadKeptWork(file_);
    if (options_.restoreSettings) RestoreSettings(file_, model);
    // The day's counts come back in both modes (a restart must not reset the caps); the kept
    // pacing wins only in the window, where the user set it.
    marketing::Pacer& pacer = program_.Pacing();
    pacer.RestoreCounts(ReadToday(file_));
    if (marketing::PacingSettings settings = pacer.Settings();
        options_.restoreSettings && RestorePacing(file_, settings)) {
        program_.SetPacing(settings);
    }
    pacer.SetChangeHook([this] { writer_->Changed(); });
    // [schedule] The start times the window set come back with its other settings.
    if (options_.restoreSettings) RestoreSchedules(file_, program_.Policy());
    program_.Policy().SetChangeHook([this] { writer_->Changed(); });
    for (const marketing::BroadcastList kind : kKinds) RestorePositions(kind, kept.Of(kind), model);
    {
        std::lock_guard lock(mutex_);
        kept_ = kept;
        for (const marketing::BroadcastList kind : kKinds) {
            targets_[IndexOf(kind)] = KeptTargets(file_, kind);
            waiting_[IndexOf(kind)] = targets_[IndexOf(kind)];
            running_[IndexOf(kind)] = kept.Of(kind).running;
        }
        autoReply_ = kept.autoReply;
        watching_ = true;
    }
    // Attached only now: the restore itself is no change to keep.
    model.answering.Listeners().Attach(*this);
    model.settings.Listeners().Attach(*this);
    model.groups.Listeners().Attach(*this);
    model.friends.Listeners().Attach(*this);
    model.running.Listeners().Attach(*this);
    model.groupRun.Listeners().Attach(*this);
    model.friendRun.Listeners().Attach(*this);
}

void StateKeeper::AfterLogin() {
    for (const marketing::BroadcastList kind : kKinds) {
        const std::size_t i = IndexOf(kind);
        domain::ContactList& list = ListAt(i);
        BroadcastSettings settings;
        std::uint64_t fill = 0;
        {
            std::lock_guard lock(mutex_);
            settings.targets = targets_[i];
            fill = fills_[i];
        }
        // Headless ticks what its configuration names; the kept names are not put back there.
        std::vector<std::string> missing;
        if (options_.restoreSettings) missing = TickTargets(settings, list);
        {
            std::lock_guard lock(mutex_);
            // A list emptied meanwhile belongs to a newer login, which puts the ticks back itself.
            if (fills_[i] != fill) continue;
            // From now on the list carries the ticks, but for the names with no row yet.
            ticksApplied_[i] = true;
            waiting_[i] = std::move(missing);
            targets_[i] = KeptNamesLocked(i, list.TickedNames());
        }
        // Contacts that came while the ticks went back were not looked at as they came.
        NoteArrivals(i, fill, 0, list.Count());
    }
    bool first = false;
    bool afterSignOut = false;
    {
        std::lock_guard lock(mutex_);
        first = !loggedIn_;
        loggedIn_ = true;
        afterSignOut = !first && signedOut_;
        signedOut_ = false;
    }
    writer_->Changed();
    if (first && options_.resumeWork) Resume();
    if (afterSignOut) ResumeAfterSignOut();
}

void StateKeeper::ResumeAfterSignOut() {
    const domain::Running& running = program_.Model().running;
    const bool answering = running.Answering() == domain::AnsweringState::Held;
    const bool broadcasts =
        running.IsOn(domain::Work::GroupBroadcast) || running.IsOn(domain::Work::FriendBroadcast);
    if (!answering && !broadcasts) return;
    program_.Model().notices.Publish(domain::notice::WorkResumed{});
    // The broadcasts held at their targets and go on by themselves now that the lists are in.
    if (answering) program_.StartAutoReply();
}

void StateKeeper::Resume() {
    domain::Model& model = program_.Model();
    KeptWork kept;
    {
        std::lock_guard lock(mutex_);
        kept = kept_;
    }
    const domain::Running& running = model.running;
    std::vector<marketing::BroadcastList> broadcasts;
    for (const marketing::BroadcastList kind : kKinds)
        if (kept.Of(kind).running && !running.IsOn(domain::WorkOf(kind)))
            broadcasts.push_back(kind);
    const bool autoReply = kept.autoReply && !running.IsOn(domain::Work::Answering);
    if (broadcasts.empty() && !autoReply) return;

    model.notices.Publish(domain::notice::WorkResumed{});
    for (const marketing::BroadcastList kind : broadcasts)
        ResumeBroadcast(program_, kind, kept.Of(kind));
    if (autoReply) program_.StartAutoReply();
}

void StateKeeper::Stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        stopped_ = true;
    }
    bool watching = false;
    {
        std::lock_guard lock(mutex_);
        watching = watching_;
    }
    if (watching) {
        domain::Model& model = program_.Model();
        model.answering.Listeners().Detach(*this);
        model.settings.Listeners().Detach(*this);
        model.groups.Listeners().Detach(*this);
        model.friends.Listeners().Detach(*this);
        model.running.Listeners().Detach(*this);
        model.groupRun.Listeners().Detach(*this);
        model.friendRun.Listeners().Detach(*this);
    }
    // A tick still to come is no loss: its name is kept until it is on the row.
    ticker_.Stop();
    program_.Pacing().SetChangeHook(nullptr);
    program_.Policy().SetChangeHook(nullptr);
    writer_->Stop();
}

void StateKeeper::OnAutoAcceptChanged(bool) {
    writer_->Changed();
}

void StateKeeper::OnGreetingChanged(const std::string&) {
    writer_->Changed();
}

void StateKeeper::OnNumberChanged(domain::Setting, std::int64_t) {
    writer_->Changed();
}

void StateKeeper::OnAutoRemarkChanged(domain::BroadcastList, bool) {
    writer_->Changed();
}

void StateKeeper::OnWorkChanged(domain::Work work, bool on) {
    {
        std::lock_guard lock(mutex_);
        if (work == domain::Work::Answering) {
            autoReply_ = on;
        } else {
            const std::size_t i = work == domain::Work::GroupBroadcast ? kGroup : kFriend;
            running_[i] = on;
            if (on) startedHere_[i] = true;
        }
    }
    writer_->Changed();
}

void StateKeeper::OnSessionChanged(domain::SessionState state) {
    if (state != domain::SessionState::SignedOut) return;
    std::lock_guard lock(mutex_);
    signedOut_ = true;
}

void StateKeeper::OnRunMoved(domain::BroadcastList, const domain::RunPosition&) {
    writer_->Changed();
}

domain::ContactList& StateKeeper::ListAt(std::size_t i) {
    domain::Model& model = program_.Model();
    return i == kGroup ? model.groups : model.friends;
}

std::optional<std::size_t> StateKeeper::ListIndex(const domain::ContactList& list) const {
    const domain::Model& model = program_.Model();
    if (&list == &model.groups) return kGroup;
    if (&list == &model.friends) return kFriend;
    return std::nullopt;
}

std::vector<std::string> StateKeeper::KeptNamesLocked(
    std::size_t i, const std::vector<std::string>& ticked) const {
    if (!ticksApplied_[i]) return Union(waiting_[i], ticked);
    return Union(Union(ticked, waiting_[i]), arriving_[i]);
}

void StateKeeper::TargetsChanged(const domain::ContactList& list) {
    const std::optional<std::size_t> index = ListIndex(list);
    if (!index) return;
    const std::size_t i = *index;
    {
        std::lock_guard lock(mutex_);
        std::vector<std::string> targets = KeptNamesLocked(i, list.TickedNames());
        if (targets == targets_[i]) return;
        targets_[i] = std::move(targets);
    }
    writer_->Changed();
}

// Rows [first, first + count) of fill `fill` came after the kept ticks went back: those bearing
// a name still waiting get their tick, and the name waits no more, so that a user who unticks
// the row or a later group of the same name is left alone. All rows of one batch with the name
// are ticked, as the ticks put back tick every row of a kept name.
void StateKeeper::NoteArrivals(std::size_t i, std::uint64_t fill, std::size_t first,
                               std::size_t count) {
    std::unordered_set<std::string> waiting;
    {
        std::lock_guard lock(mutex_);
        if (fills_[i] != fill || !ticksApplied_[i] || waiting_[i].empty()) return;
        waiting.insert(waiting_[i].begin(), waiting_[i].end());
    }
    const domain::ContactList& list = ListAt(i);
    std::vector<Arrival> seen;
    std::size_t row = first;
    for (domain::ContactEntry& entry : list.Entries(first, count)) {
        if (waiting.contains(entry.contact.name))
            seen.push_back({row, std::move(entry.contact.name)});
        ++row;
    }
    if (seen.empty()) return;

    std::vector<Arrival> claimed;
    {
        std::lock_guard lock(mutex_);
        if (fills_[i] != fill) return;
        // Another look (the one after the ticks went back, or a batch of rows) may have claimed
        // a name in the meantime.
        std::unordered_set<std::string> claimedNames;
        for (Arrival& arrival : seen) {
            if (std::erase(waiting_[i], arrival.name) > 0) {
                arriving_[i].push_back(arrival.name);
                claimedNames.insert(arrival.name);
            }
            if (claimedNames.contains(arrival.name)) claimed.push_back(std::move(arrival));
        }
    }
    if (claimed.empty()) return;
    ticker_.Post([this, i, fill, claimed = std::move(claimed)] { TickArrivals(i, fill, claimed); });
}

void StateKeeper::TickArrivals(std::size_t i, std::uint64_t fill,
                               const std::vector<Arrival>& arrivals) {
    domain::ContactList& list = ListAt(i);
    for (const Arrival& arrival : arrivals) {
        {
            std::lock_guard lock(mutex_);
            if (fills_[i] != fill) return;
        }
        std::optional<std::size_t> row = arrival.row;
        // A contact removed above it since has moved it up.
        const std::optional<domain::Contact> there = list.At(arrival.row);
        if (!there || there->name != arrival.name) row = list.IndexOfName(arrival.name);
        if (row) list.SetTicked(*row, true);
    }
    {
        std::lock_guard lock(mutex_);
        if (fills_[i] != fill) return;
        for (const Arrival& arrival : arrivals) std::erase(arriving_[i], arrival.name);
    }
    TargetsChanged(list);
}

void StateKeeper::OnAppended(const domain::ContactList& list, std::size_t first,
                             std::size_t count) {
    const std::optional<std::size_t> index = ListIndex(list);
    if (!index) return;
    const std::size_t i = *index;
    std::uint64_t fill = 0;
    {
        std::lock_guard lock(mutex_);
        fill = fills_[i];
    }
    NoteArrivals(i, fill, first, count);
}

void StateKeeper::OnTicksChanged(const domain::ContactList& list, std::size_t, std::size_t) {
    TargetsChanged(list);
}

// A target the broadcast took out of the list after a failed send is not ticked again.
void StateKeeper::OnRemoved(const domain::ContactList& list, std::size_t) {
    TargetsChanged(list);
}

// A login refills the list: its rows carry no ticks until that login's AfterLogin.
void StateKeeper::OnCleared(const domain::ContactList& list) {
    const std::optional<std::size_t> index = ListIndex(list);
    if (!index) return;
    const std::size_t i = *index;
    std::lock_guard lock(mutex_);
    ++fills_[i];
    ticksApplied_[i] = false;
    waiting_[i] = targets_[i];
    arriving_[i].clear();
}

// On the writer's thread: every value read whole from its control or under the lock.
void StateKeeper::Capture() {
    KeepSettings(program_.Model(), file_);
    KeptWork work;
    std::array<std::vector<std::string>, 2> targets;
    {
        std::lock_guard lock(mutex_);
        targets = targets_;
        work.autoReply = autoReply_;
        for (const marketing::BroadcastList kind : kKinds) {
            const std::size_t i = IndexOf(kind);
            KeptBroadcast& kept = work.Of(kind);
            kept = CurrentPositions(kind, program_.Model());
            kept.running = running_[i];
            if (!startedHere_[i]) kept.rounds = kept_.Of(kind).rounds;
        }
    }
    for (const marketing::BroadcastList kind : kKinds)
        KeepTargets(kind, targets[IndexOf(kind)], file_);
    KeepWork(work, file_);
    KeepPacing(program_.Pacing().Settings(), file_);
    KeepToday(program_.Pacing().SaveCounts(), file_);
    KeepSchedules(program_.Policy(), file_);
}

}  // namespace wxp::program
