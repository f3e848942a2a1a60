/*
 * Recognises opt-out messages and keeps the list of opted-out friends in memory, mirrored into a
 * MarketingStore when one was given. TakeMessage is the main path: it trims the message, matches
 * it against the current keywords, looks up the friend's remark in the contact list, records the
 * friend once and tells the listeners. Remove undoes an entry by exact name and remark. records_
 * and settings_ share one mutex, held only for copies and edits, so store calls and listener calls
 * run outside it. records_ starts empty, so Excludes sees opt-outs from earlier runs only after
 * Load.
 */
#include "marketing/opt_out.h"

#include <algorithm>

#include "data/text.h"

namespace wxp::marketing {

namespace {

// Trimmed of ASCII and ideographic spaces and of line breaks, as a phone may add them.
std::string_view TrimMessage(std::string_view text) {
    constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";
    // Repeats until a pass trims nothing, so mixed layers come off. Example "\n TD \t": pass 1
    // drops the trailing tab, then the leading newline, leaving " TD "; pass 2 drops both spaces;
    // pass 3 changes nothing and ends the loop. All-blank text stops at empty.
    for (bool trimmed = true; trimmed && !text.empty();) {
        trimmed = false;
        for (const std::string_view edge :
             {std::string_view(" "), std::string_view("\t"), std::string_view("\r"),
              std::string_view("\n"), kIdeographicSpace}) {
            if (text.starts_with(edge)) {
                text.remove_prefix(edge.size());
                trimmed = true;
            }
            if (text.ends_with(edge)) {
                text.remove_suffix(edge.size());
                trimmed = true;
            }
        }
    }
    return text;
}

}  // namespace

// Each piece is trimmed the same way incoming messages are, so "TD | td" yields "TD" and "td" and
// still matches. Pieces that trim to nothing are dropped, and a text such as "|" or "  " gives
// nullopt rather than an empty list.
std::optional<std::vector<std::string>> OptOutSettings::ParseKeywords(std::string_view text) {
    std::vector<std::string> keywords;
    for (const std::string& piece : SplitText(text, "|")) {
        const std::string_view keyword = TrimMessage(piece);
        if (!keyword.empty()) keywords.emplace_back(keyword);
    }
    if (keywords.empty()) return std::nullopt;
    return keywords;
}

// Puts "|" only between keywords, so ParseKeywords of the result gives the same list back for
// keywords free of "|" and edge spaces.
std::string OptOutSettings::KeywordsText() const {
    std::string text;
    for (const std::string& keyword : keywords) {
        if (!text.empty()) text += '|';
        text += keyword;
    }
    return text;
}

// The whole trimmed message must equal a keyword, case included: "TD please" does not match, and
// neither does "td" unless "td" itself is listed. A blank message is refused outright, so an empty
// keyword in the list cannot turn blank messages into opt-outs.
bool IsOptOutMessage(std::string_view message, const std::vector<std::string>& keywords) {
    const std::string_view trimmed = TrimMessage(message);
    return !trimmed.empty() &&
           std::find(keywords.begin(), keywords.end(), trimmed) != keywords.end();
}

// Example: a record with remark "A" and a lookup with remark "B" are different people even when
// the names are equal. If either remark is empty, only the names are compared.
bool SamePerson(const OptOutRecord& record, std::string_view name, std::string_view remarkName) {
    if (!record.remarkName.empty() && !remarkName.empty()) return record.remarkName == remarkName;
    return record.name == name;
}

// store may be null; the list is then memory-only and Load returns false.
OptOutList::OptOutList(MarketingStore* store, OptOutSettings settings)
    : store_(store), settings_(std::move(settings)) {}

OptOutSettings OptOutList::Settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

void OptOutList::SetSettings(OptOutSettings settings) {
    std::lock_guard lock(mutex_);
    settings_ = std::move(settings);
}

// Changed runs after the lock is released, so a listener can call Records or Count without
// blocking on mutex_, which is not recursive.
bool OptOutList::Load() {
    if (store_ == nullptr) return false;
    std::optional<std::vector<OptOutRecord>> records = store_->OptOuts();
    if (!records) return false;
    std::size_t count = 0;
    {
        std::lock_guard lock(mutex_);
        records_ = std::move(*records);
        count = records_.size();
    }
    Changed(count);
    return true;
}

std::vector<OptOutRecord> OptOutList::Records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

std::size_t OptOutList::Count() const {
    std::lock_guard lock(mutex_);
    return records_.size();
}

// Linear scan under the lock, called for each friend a broadcast considers.
bool OptOutList::Excludes(std::string_view name, std::string_view remarkName) const {
    std::lock_guard lock(mutex_);
    return std::any_of(records_.begin(), records_.end(), [&](const OptOutRecord& record) {
        return SamePerson(record, name, remarkName);
    });
}

std::optional<std::string> OptOutList::TakeMessage(const domain::ContactList& friends,
                                                   std::string_view userName, std::string_view name,
                                                   std::string_view message,
                                                   std::chrono::system_clock::time_point now) {
    // Checked before the keywords, so a group message never reaches the store or the list.
    if (userName.starts_with("@@")) return std::nullopt;
    // One copy, so the keywords tested and the reply returned come from the same settings even if
    // SetSettings runs in between.
    const OptOutSettings settings = Settings();
    if (!IsOptOutMessage(message, settings.keywords)) return std::nullopt;

    std::string remarkName;
    // A user name missing from `friends` leaves the remark empty, and SamePerson then falls back
    // to the name.
    if (std::optional<domain::Contact> known = friends.Find(userName))
        remarkName = std::move(known->remarkName);
    // Empty string, not nullopt: the message was an opt-out, but the friend is already listed, so
    // nothing is recorded again and nothing is sent.
    if (Excludes(name, remarkName)) return std::string();

    // timeMs is milliseconds since the system_clock epoch.
    const OptOutRecord record{
        std::string(name), remarkName,
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count()};
    // Kept in memory even when the store cannot take it: the customer's wish holds for this
    // run at least.
    if (store_ != nullptr) store_->AddOptOut(record);
    std::size_t count = 0;
    {
        std::lock_guard lock(mutex_);
        records_.push_back(record);
        count = records_.size();
    }
    // Listeners get OnOptOut first, then OnOptOutsChanged, both outside the lock.
    events_.ForEach([&](OptOutListener& listener) { listener.OnOptOut(record); });
    Changed(count);
    return settings.reply;
}

// Unlike SamePerson, both name and remark must equal the record's fields, as Records reports them.
// When nothing in memory matches, the store is not touched.
bool OptOutList::Remove(std::string_view name, std::string_view remarkName) {
    std::size_t count = 0;
    {
        std::lock_guard lock(mutex_);
        const auto removed = std::erase_if(records_, [&](const OptOutRecord& record) {
            return record.name == name && record.remarkName == remarkName;
        });
        if (removed == 0) return false;
        count = records_.size();
    }
    // The store's result does not change the answer; the memory list has already changed.
    if (store_ != nullptr) store_->RemoveOptOut(name, remarkName);
    Changed(count);
    return true;
}

void OptOutList::Changed(std::size_t count) {
    events_.ForEach([&](OptOutListener& listener) { listener.OnOptOutsChanged(count); });
}

}  // namespace wxp::marketing
