/*
 * Implements the inbox as a queue of received events passed from the receiving side to its takers.
 * Appended events get increasing ids and wait packed in pending_. Take hands out the front one and
 * keeps an unpacked copy in taken_ until Finish drops it or PutBack returns it to the front.
 * mutex_ guards the queues and the wait state and is held only briefly. order_ is held across each
 * change and its notification, so listeners hear the changes in the order they happened, and
 * changed_ wakes takers on new work, put-backs, Wake and stop.
 */
#include "domain/inbox.h"

#include <algorithm>

namespace wxp::domain {

// Status, action and detail are not packed; every path into pending_ resets them.
Inbox::Waiting Inbox::Packed(const InboxEntry& entry) {
    return Waiting{entry.id, entry.carriedFrom, PackedEvent(entry.event), entry.clientMsgId,
                   entry.maybeSent};
}

InboxEntry Inbox::Unpacked(const Waiting& waiting) {
    InboxEntry entry;
    entry.id = waiting.id;
    entry.event = waiting.event.Unpack();
    entry.carriedFrom = waiting.carriedFrom;
    entry.clientMsgId = waiting.clientMsgId;
    entry.maybeSent = waiting.maybeSent;
    return entry;
}

void Inbox::Append(std::vector<ReceivedEvent> events) {
    if (events.empty()) return;
    // Only the event is filled in here; ids and status are set in AppendEntries.
    std::vector<InboxEntry> entries(events.size());
    for (std::size_t i = 0; i < events.size(); ++i) entries[i].event = std::move(events[i]);
    AppendEntries(std::move(entries));
}

void Inbox::AppendCarried(std::vector<InboxEntry> entries) {
    if (!entries.empty()) AppendEntries(std::move(entries));
}

void Inbox::AppendEntries(std::vector<InboxEntry> entries) {
    std::lock_guard order(order_);
    {
        std::lock_guard lock(mutex_);
        for (InboxEntry& entry : entries) {
            // Ids come from one counter under mutex_, so they rise in append order; a carried
            // entry's earlier id is overwritten.
            entry.id = nextId_++;
            entry.status = EventStatus::Pending;
            entry.action = AnswerAction::None;
            entry.detail = AnswerDetail::None;
            // clientMsgId and maybeSent are not reset, so a carried entry keeps them.
            entry.detailValue.clear();
        }
        for (const InboxEntry& entry : entries) pending_.push_back(Packed(entry));
    }
    // Notified after mutex_ is released; woken takers still wait for order_ before taking.
    changed_.notify_all();
    // The taker cannot take one of them before this is heard: taking needs `order_`.
    listeners_.ForEach([&](InboxListener& l) { l.OnAppended(entries); });
}

std::optional<InboxEntry> Inbox::Take(std::stop_token stop, const std::function<TakeGate()>& gate) {
    // Made before the lock: a stop already requested runs the callback at once.
    const std::stop_callback onStop(stop, [this] {
        { std::lock_guard lock(mutex_); }
        changed_.notify_all();
    });
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            for (;;) {
                if (stop.stop_requested()) return std::nullopt;
                // The gate runs with mutex_ held, so it must not call Inbox methods that lock it.
                // Quit ends the wait, Take with work pending breaks out, and anything else waits
                // again.
                const TakeGate g = gate();
                if (g == TakeGate::Quit) return std::nullopt;
                if (g == TakeGate::Take && !pending_.empty()) break;
                takerWaiting_ = true;
                changed_.wait(lock);
                takerWaiting_ = false;
                // Counts wake-ups that found nothing pending and no stop.
                if (pending_.empty() && !stop.stop_requested()) ++idleWakeups_;
            }
        }
        // mutex_ was released first because AppendEntries and the others take order_ before
        // mutex_; taking them in the other order could deadlock.
        std::lock_guard order(order_);
        InboxEntry taken;
        {
            std::lock_guard lock(mutex_);
            // Another taker may have been quicker while `order_` was awaited.
            if (pending_.empty()) continue;
            taken = Unpacked(pending_.front());
            pending_.pop_front();
            taken.status = EventStatus::Taken;
            // The copy in taken_ lets Update, PutBack and Unfinished still find the entry.
            taken_.push_back(taken);
        }
        Notify(InboxChange::Taken, taken);
        return taken;
    }
}

InboxEntry* Inbox::FindLocked(std::uint64_t id) {
    const auto it =
        std::find_if(taken_.begin(), taken_.end(), [&](const InboxEntry& e) { return e.id == id; });
    return it == taken_.end() ? nullptr : &*it;
}

void Inbox::Update(const InboxEntry& entry) {
    std::lock_guard order(order_);
    InboxEntry copy;
    {
        std::lock_guard lock(mutex_);
        InboxEntry* kept = FindLocked(entry.id);
        // An id already finished or put back is ignored, and nobody is notified.
        if (kept == nullptr) return;
        kept->action = entry.action;
        kept->detail = entry.detail;
        kept->detailValue = entry.detailValue;
        // The answer's id and whether it may have gone out follow the work, so that what is
        // kept of the entry (a stop, a put-back) carries them.
        kept->clientMsgId = entry.clientMsgId;
        kept->maybeSent = entry.maybeSent;
        copy = *kept;
    }
    Notify(InboxChange::Updated, copy);
}

void Inbox::Finish(InboxEntry entry) {
    std::lock_guard order(order_);
    {
        std::lock_guard lock(mutex_);
        // Handled is announced with the caller's entry even when the id was no longer in taken_.
        std::erase_if(taken_, [&](const InboxEntry& e) { return e.id == entry.id; });
    }
    entry.status = EventStatus::Handled;
    Notify(InboxChange::Handled, entry);
}

void Inbox::PutBack(std::uint64_t id) {
    std::lock_guard order(order_);
    InboxEntry back;
    {
        std::lock_guard lock(mutex_);
        InboxEntry* kept = FindLocked(id);
        if (kept == nullptr) return;
        // Returned to the front, so it is taken again ahead of newer events; its answer state is
        // cleared, while clientMsgId and maybeSent stay.
        back = std::move(*kept);
        std::erase_if(taken_, [&](const InboxEntry& e) { return e.id == id; });
        back.status = EventStatus::Pending;
        back.action = AnswerAction::None;
        back.detail = AnswerDetail::None;
        back.detailValue.clear();
        pending_.push_front(Packed(back));
    }
    changed_.notify_all();
    Notify(InboxChange::PutBack, back);
}

// Changes nothing; it only announces every taken entry, then every pending one, as cut short.
void Inbox::CutShortAll() {
    std::lock_guard order(order_);
    const std::vector<InboxEntry> unfinished = Unfinished();
    for (const InboxEntry& entry : unfinished) Notify(InboxChange::CutShort, entry);
}

void Inbox::Wake() {
    { std::lock_guard lock(mutex_); }
    changed_.notify_all();
}

std::vector<InboxEntry> Inbox::Unfinished() const {
    std::lock_guard lock(mutex_);
    // Taken entries come first, then the pending ones in queue order.
    std::vector<InboxEntry> unfinished = taken_;
    unfinished.reserve(taken_.size() + pending_.size());
    for (const Waiting& waiting : pending_) unfinished.push_back(Unpacked(waiting));
    return unfinished;
}

std::size_t Inbox::PendingCount() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

std::size_t Inbox::UnfinishedCount() const {
    std::lock_guard lock(mutex_);
    return pending_.size() + taken_.size();
}

bool Inbox::TakerWaiting() const {
    std::lock_guard lock(mutex_);
    return takerWaiting_;
}

std::uint64_t Inbox::IdleWakeups() const {
    std::lock_guard lock(mutex_);
    return idleWakeups_;
}

void Inbox::Notify(InboxChange change, const InboxEntry& entry) {
    listeners_.ForEach([&](InboxListener& l) { l.OnChanged(change, entry); });
}

}  // namespace wxp::domain
