#pragma once
// The account's friends and groups as typed records, with what the user ticked for the
// broadcasts. The contact load fills the lists at each login, the answering engine adds the
// friends it accepts, the broadcasts walk the ticked contacts and may take one out; the state
// keeper, the broadcasts and the window hear every change.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/observers.h"

namespace wxp::domain {

struct Contact {
    // The key of the contact for this login only: the service hands out new ones at each
    // login. Group chats' user names begin with "@@".
    std::string userName;
    std::string name;  // as people wrote it (a friend's nickname, a group's topic)
    // Head-image address after "/cgi-bin/"; kept as the service gave it, nothing reads it.
    std::string headImage;
    // The account's remark for a friend (empty: none); fills {备注} in broadcast texts and tells
    // opted-out friends apart across logins.
    std::string remarkName;
    // The list's count plus one when the contact was added. A removal does not renumber the
    // contacts below it, so the numbers the user saw stay with their contacts.
    std::int64_t ordinal = 0;

    bool operator==(const Contact&) const = default;
};

struct ContactEntry {
    Contact contact;
    bool ticked = false;

    bool operator==(const ContactEntry&) const = default;
};

class ContactList;

// Calls come on the changing thread, after the change and outside the list's data lock, so a
// listener may read the list; it must not change it (the change would wait for the very
// notification it is made from). Calls about one list arrive in the order of its changes.
class ContactListener {
  public:
    // Contacts [first, first + count) were added.
    virtual void OnAppended(const ContactList& /*list*/, std::size_t /*first*/,
                            std::size_t /*count*/) {}
    // Every contact went (a new login refills the list).
    virtual void OnCleared(const ContactList& /*list*/) {}
    // The contact at `index` went; those below it moved up by one.
    virtual void OnRemoved(const ContactList& /*list*/, std::size_t /*index*/) {}
    // The ticks of contacts [first, first + count) may have changed.
    virtual void OnTicksChanged(const ContactList& /*list*/, std::size_t /*first*/,
                                std::size_t /*count*/) {}

  protected:
    ~ContactListener() = default;
};

// Safe from any thread; each operation is atomic, a sequence of them is not (an index read in
// one call may name another contact in the next when one was removed in between). Indices out of
// range read as nothing and change nothing. The key index finds a contact by user name in O(1)
// however long the list.
class ContactList {
  public:
    ContactList() = default;
    ContactList(const ContactList&) = delete;
    ContactList& operator=(const ContactList&) = delete;

    std::size_t Count() const;
    std::optional<Contact> At(std::size_t index) const;
    // Contacts [first, first + count) with their ticks, fewer where the list ends.
    std::vector<ContactEntry> Entries(std::size_t first, std::size_t count) const;

    std::optional<std::size_t> IndexOf(std::string_view userName) const;
    std::optional<Contact> Find(std::string_view userName) const;
    // The first contact from the top whose name is exactly `name`.
    std::optional<std::size_t> IndexOfName(std::string_view name) const;

    // Adds the contacts whose user name the list lacks, in order and as one change, each
    // numbered and unticked; returns how many were added.
    std::size_t Add(std::vector<Contact> contacts);
    // One contact; its index, or nothing when its user name is in the list already.
    std::optional<std::size_t> Add(Contact contact);
    // Takes the contact with this user name out; false when there is none.
    bool Remove(std::string_view userName);
    // Empties the list for a new login.
    void Clear();

    bool IsTicked(std::size_t index) const;
    bool SetTicked(std::size_t index, bool ticked);
    void TickAll();
    void InvertTicks();
    // Ticks every contact bearing one of `names`, as one change; the names no contact bears, in
    // the order given.
    std::vector<std::string> TickNames(const std::vector<std::string>& names);
    std::vector<std::size_t> TickedIndices() const;
    // The ticked contacts' names, in list order.
    std::vector<std::string> TickedNames() const;

    Observers<ContactListener>& Listeners() { return listeners_; }

  private:
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const {
            return std::hash<std::string_view>{}(key);
        }
    };

    bool AddLocked(Contact contact);
    void ChangeAllTicks(bool invert);

    // Held across a change and its notification, so that listeners hear changes in order.
    std::mutex order_;
    mutable std::mutex mutex_;
    std::deque<ContactEntry> entries_;
    std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> indexByKey_;
    Observers<ContactListener> listeners_;
};

}  // namespace wxp::domain
