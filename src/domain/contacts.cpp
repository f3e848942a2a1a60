/*
 * Keeps an ordered list of contacts, each with a tick flag, plus indexByKey_, which maps userName
 * to its row so lookups by key need no scan. Every change takes order_ and then mutex_, updates
 * entries_ and the index together, and releases mutex_ before telling listeners while still under
 * order_. Notifications therefore arrive in the order of the changes, and a listener may read the
 * list back. Readers take only mutex_ and get copies.
 */
#include "domain/contacts.h"

#include <algorithm>
#include <unordered_set>

namespace wxp::domain {

std::size_t ContactList::Count() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

std::optional<Contact> ContactList::At(std::size_t index) const {
    std::lock_guard lock(mutex_);
    if (index >= entries_.size()) return std::nullopt;
    return entries_[index].contact;
}

std::vector<ContactEntry> ContactList::Entries(std::size_t first, std::size_t count) const {
    std::lock_guard lock(mutex_);
    std::vector<ContactEntry> entries;
    if (first >= entries_.size()) return entries;
    // The count is clamped to the rows that remain, without computing first + count: with first 8
    // and count 5 on ten rows, rows 8 and 9 come back.
    const std::size_t end = first + std::min(count, entries_.size() - first);
    entries.assign(entries_.begin() + static_cast<std::ptrdiff_t>(first),
                   entries_.begin() + static_cast<std::ptrdiff_t>(end));
    return entries;
}

std::optional<std::size_t> ContactList::IndexOf(std::string_view userName) const {
    std::lock_guard lock(mutex_);
    const auto it = indexByKey_.find(userName);
    if (it == indexByKey_.end()) return std::nullopt;
    return it->second;
}

std::optional<Contact> ContactList::Find(std::string_view userName) const {
    std::lock_guard lock(mutex_);
    const auto it = indexByKey_.find(userName);
    if (it == indexByKey_.end()) return std::nullopt;
    return entries_[it->second].contact;
}

std::optional<std::size_t> ContactList::IndexOfName(std::string_view name) const {
    std::lock_guard lock(mutex_);
    // A linear scan by display name; the first row with that name wins.
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].contact.name == name) return i;
    return std::nullopt;
}

bool ContactList::AddLocked(Contact contact) {
    // A duplicate userName is refused and leaves the list untouched.
    if (indexByKey_.contains(contact.userName)) return false;
    // The ordinal is the list size plus one at the time of adding, so the third contact added to
    // an empty list gets 3.
    contact.ordinal = static_cast<std::int64_t>(entries_.size()) + 1;
    indexByKey_.emplace(contact.userName, entries_.size());
    entries_.push_back(ContactEntry{std::move(contact), false});
    return true;
}

std::size_t ContactList::Add(std::vector<Contact> contacts) {
    std::lock_guard order(order_);
    std::size_t first = 0;
    std::size_t added = 0;
    {
        std::lock_guard lock(mutex_);
        // Added rows are appended from first onward, so listeners get the range first to first +
        // added - 1. Duplicates are skipped, and no one is told when nothing was added.
        first = entries_.size();
        for (Contact& contact : contacts) added += AddLocked(std::move(contact)) ? 1 : 0;
    }
    if (added > 0)
        listeners_.ForEach([&](ContactListener& l) { l.OnAppended(*this, first, added); });
    return added;
}

std::optional<std::size_t> ContactList::Add(Contact contact) {
    std::lock_guard order(order_);
    std::size_t index = 0;
    {
        std::lock_guard lock(mutex_);
        // Read before AddLocked, which appends at exactly this position.
        index = entries_.size();
        if (!AddLocked(std::move(contact))) return std::nullopt;
    }
    listeners_.ForEach([&](ContactListener& l) { l.OnAppended(*this, index, 1); });
    return index;
}

bool ContactList::Remove(std::string_view userName) {
    std::lock_guard order(order_);
    std::size_t index = 0;
    {
        std::lock_guard lock(mutex_);
        const auto it = indexByKey_.find(userName);
        if (it == indexByKey_.end()) return false;
        index = it->second;
        indexByKey_.erase(it);
        // Every stored index past the removed row moves down by one. Removing row 2 of rows 0 to 4
        // turns the stored 3 and 4 into 2 and 3.
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
        // Removals are rare (a target the service refused); a list of ten thousand is walked
        // in well under a millisecond.
        for (auto& [key, at] : indexByKey_)
            if (at > index) --at;
    }
    listeners_.ForEach([&](ContactListener& l) { l.OnRemoved(*this, index); });
    return true;
}

void ContactList::Clear() {
    std::lock_guard order(order_);
    {
        std::lock_guard lock(mutex_);
        // Listeners are told even when the list was already empty.
        entries_.clear();
        indexByKey_.clear();
    }
    listeners_.ForEach([&](ContactListener& l) { l.OnCleared(*this); });
}

bool ContactList::IsTicked(std::size_t index) const {
    std::lock_guard lock(mutex_);
    return index < entries_.size() && entries_[index].ticked;
}

bool ContactList::SetTicked(std::size_t index, bool ticked) {
    std::lock_guard order(order_);
    {
        std::lock_guard lock(mutex_);
        if (index >= entries_.size()) return false;
        // A row already in that state returns true with no notification; an index past the end
        // returns false.
        if (entries_[index].ticked == ticked) return true;
        entries_[index].ticked = ticked;
    }
    listeners_.ForEach([&](ContactListener& l) { l.OnTicksChanged(*this, index, 1); });
    return true;
}

void ContactList::TickAll() {
    ChangeAllTicks(false);
}

void ContactList::InvertTicks() {
    ChangeAllTicks(true);
}

void ContactList::ChangeAllTicks(bool invert) {
    std::lock_guard order(order_);
    std::size_t count = 0;
    {
        std::lock_guard lock(mutex_);
        // TickAll sets every tick and InvertTicks flips each one. Listeners hear one range
        // covering the whole list, even if no tick changed, but nothing for an empty list.
        for (ContactEntry& entry : entries_) entry.ticked = invert ? !entry.ticked : true;
        count = entries_.size();
    }
    if (count > 0)
        listeners_.ForEach([&](ContactListener& l) { l.OnTicksChanged(*this, 0, count); });
}

std::vector<std::string> ContactList::TickNames(const std::vector<std::string>& names) {
    std::lock_guard order(order_);
    // The views in both sets point into names, which outlives them.
    const std::unordered_set<std::string_view> wanted(names.begin(), names.end());
    std::unordered_set<std::string_view> found;
    std::size_t count = 0;
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        // One pass, so that thousands of friends cost no more than reading them once.
        for (ContactEntry& entry : entries_) {
            // Matching is by display name, so every row bearing a wanted name is ticked.
            const auto name = wanted.find(entry.contact.name);
            if (name == wanted.end()) continue;
            found.insert(*name);
            changed = changed || !entry.ticked;
            entry.ticked = true;
        }
        count = entries_.size();
    }
    // The whole list is reported only when at least one row went from unticked to ticked.
    if (changed) listeners_.ForEach([&](ContactListener& l) { l.OnTicksChanged(*this, 0, count); });
    std::vector<std::string> missing;
    // Missing names keep the caller's order, and a name given twice that is absent appears twice.
    for (const std::string& name : names)
        if (!found.contains(name)) missing.push_back(name);
    return missing;
}

std::vector<std::size_t> ContactList::TickedIndices() const {
    std::lock_guard lock(mutex_);
    std::vector<std::size_t> ticked;
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].ticked) ticked.push_back(i);
    return ticked;
}

std::vector<std::string> ContactList::TickedNames() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const ContactEntry& entry : entries_)
        if (entry.ticked) names.push_back(entry.contact.name);
    return names;
}

}  // namespace wxp::domain
