#pragma once
// A customer's way out of the broadcasts: a friend whose whole message is one of the opt-out
// keywords ("退订", "TD", ...) is answered once and left out of every friend broadcast from then
// on. Being messaged against one's will is what gets an account reported; the list is kept in
// the store by name and remark, so it outlives new logins and restarts.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/observers.h"
#include "domain/contacts.h"
#include "marketing/marketing_store.h"

namespace wxp::marketing {

struct OptOutSettings {
    std::vector<std::string> keywords{"退订", "TD", "td"};
    std::string reply = "已为您退订，此后不再打扰";

    // "退订|TD|td": empty pieces dropped; nullopt when no keyword is left.
    static std::optional<std::vector<std::string>> ParseKeywords(std::string_view text);
    std::string KeywordsText() const;  // "退订|TD|td"
    friend bool operator==(const OptOutSettings&, const OptOutSettings&) = default;
};

// Whether `message`, trimmed of spaces and line breaks, is exactly one of `keywords`.
bool IsOptOutMessage(std::string_view message, const std::vector<std::string>& keywords);

// Whether a record stands for the friend with this name and remark. Remarks, when both sides
// have one, tell people apart; otherwise the name does.
bool SamePerson(const OptOutRecord& record, std::string_view name, std::string_view remarkName);

// Calls come on the thread that made the change; a listener must return quickly.
class OptOutListener {
  public:
    virtual ~OptOutListener() = default;
    // A friend has just opted out.
    virtual void OnOptOut(const OptOutRecord& /*record*/) {}
    // The list changed (an opt-out, a take-back, a reload); `count` people are on it now.
    virtual void OnOptOutsChanged(std::size_t /*count*/) {}
};

// The opted-out friends of the account, in memory and (with a store) in mdb.mdb. Thread-safe.
class OptOutList {
  public:
    explicit OptOutList(MarketingStore* store = nullptr, OptOutSettings settings = {});
    OptOutList(const OptOutList&) = delete;
    OptOutList& operator=(const OptOutList&) = delete;

    OptOutSettings Settings() const;
    void SetSettings(OptOutSettings settings);

    // Reads the list from the store; false (list unchanged) when it cannot be read.
    bool Load();
    std::vector<OptOutRecord> Records() const;
    std::size_t Count() const;

    // Whether a friend broadcast leaves this friend out.
    bool Excludes(std::string_view name, std::string_view remarkName) const;

    // A message from a friend. When its whole text is a keyword: records the friend (once) and
    // answers what to send back, the reply the first time and nothing (empty) when the friend
    // had already opted out. nullopt when the message is no opt-out; group chats (user names
    // beginning "@@") never opt out. The remark is looked up in `friends` by user name.
    std::optional<std::string> TakeMessage(const domain::ContactList& friends,
                                           std::string_view userName, std::string_view name,
                                           std::string_view message,
                                           std::chrono::system_clock::time_point now);

    // Takes the friend back into the broadcasts; false when not on the list.
    bool Remove(std::string_view name, std::string_view remarkName);

    wxp::Observers<OptOutListener>& Events() { return events_; }

  private:
    void Changed(std::size_t count);

    MarketingStore* const store_;
    mutable std::mutex mutex_;
    OptOutSettings settings_;
    std::vector<OptOutRecord> records_;
    wxp::Observers<OptOutListener> events_;
};

}  // namespace wxp::marketing
