/*
 * Gathers the console's live state by listening to the model's notices, inbox and account and to
 * the progress of both broadcast lists; the constructor attaches to all of them and the destructor
 * detaches in reverse order. Each notice and each added or changed inbox entry becomes one JSON
 * item with a rising id, kept in a bounded deque. After lets a reader block on the condition
 * variable until an item newer than its last id arrives, the wait times out, or Close ends it.
 * Picture changes and progress events only update a counter and two slots that readers poll, and
 * one mutex guards all of this state.
 */
#include "program/console/feed.h"

#include <nlohmann/json.hpp>

#include "program/program.h"
#include "views/event_log_row.h"
#include "views/inbox_text.h"
#include "views/notice_text.h"

namespace wxp::program::console {
namespace {

// Maps a list onto one of the two slots of progress_: Group to 0, any other value to 1.
std::size_t IndexOf(domain::BroadcastList list) {
    return list == domain::BroadcastList::Group ? 0 : 1;
}

// Strips every trailing newline and carriage return, so "done\r\n" becomes "done"; breaks inside
// the line stay.
std::string WithoutLineEnd(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

}  // namespace

std::string InertJson(std::string json) {
    std::string out;
    out.reserve(json.size());
    for (const char c : json) {
        switch (c) {
            case '<':
                out += "\\u003c";
                break;
            case '>':
                out += "\\u003e";
                break;
            case '&':
                out += "\\u0026";
                break;
            default:
                out += c;
        }
    }
    return out;
}

Feed::Feed(Program& program, std::size_t kept, std::size_t promptLines)
    : program_(program), kept_(kept), promptKept_(promptLines) {
    domain::Model& model = program_.Model();
    model.notices.Listeners().Attach(*this);
    model.inbox.Listeners().Attach(*this);
    model.account.Listeners().Attach(*this);
    for (const auto list : {domain::BroadcastList::Group, domain::BroadcastList::Friend})
        program_.BroadcastEventsOf(list).Attach(*this);
}

// Close runs first so that readers blocked in After return before the listeners are detached.
Feed::~Feed() {
    Close();
    for (const auto list : {domain::BroadcastList::Group, domain::BroadcastList::Friend})
        program_.BroadcastEventsOf(list).Detach(*this);
    domain::Model& model = program_.Model();
    model.account.Listeners().Detach(*this);
    model.inbox.Listeners().Detach(*this);
    model.notices.Listeners().Detach(*this);
}

void Feed::Close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    added_.notify_all();
}

std::vector<Feed::Item> Feed::After(std::uint64_t after, std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    // Only the last item needs checking: ids rise by one with each Add, so if the back's id is not
    // above `after`, no item is.
    const auto newer = [&] { return closed_ || (!items_.empty() && items_.back().id > after); };
    // An empty result means either a timeout with nothing newer or a Close, which also ends a wait
    // already under way.
    if (!added_.wait_for(lock, wait, newer) || closed_) return {};
    std::vector<Item> out;
    // For example, with items 5 to 7 kept and after = 6, only item 7 is returned; if `after` names
    // an item already dropped, every kept item newer than it comes back.
    for (const Item& item : items_)
        if (item.id > after) out.push_back(item);
    return out;
}

std::vector<std::string> Feed::PromptLines() const {
    std::lock_guard lock(mutex_);
    return {prompt_.begin(), prompt_.end()};
}

std::uint64_t Feed::PictureVersion() const {
    std::lock_guard lock(mutex_);
    return pictureVersion_;
}

std::optional<domain::BroadcastProgress> Feed::Progress(domain::BroadcastList list) const {
    std::lock_guard lock(mutex_);
    return progress_[IndexOf(list)];
}

// The id is taken under the lock, so ids follow insertion order without gaps; once more than kept_
// items are held, the oldest are dropped, and waiters are woken after the lock is released.
void Feed::Add(std::string json) {
    {
        std::lock_guard lock(mutex_);
        items_.push_back({nextId_++, std::move(json)});
        while (items_.size() > kept_) items_.pop_front();
    }
    added_.notify_all();
}

void Feed::OnNotice(const domain::Notice& notice) {
    // The line that names a new access code is for the terminal and the window only.
    if (notice.Is<domain::notice::ConsoleReady>()) return;
    std::string line = WithoutLineEnd(views::NoticeLine(notice));
    {
        std::lock_guard lock(mutex_);
        prompt_.push_back(line);
        while (prompt_.size() > promptKept_) prompt_.pop_front();
    }
    // The replace handler turns invalid UTF-8 in the text into U+FFFD instead of making dump
    // throw.
    Add(InertJson(nlohmann::json{{"kind", "notice"}, {"text", line}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace)));
}

void Feed::AddEntry(const domain::InboxEntry& entry) {
    const views::EventLogRow row = views::RowOf(entry);
    const nlohmann::json json = {{"kind", "event"},        {"entry", entry.id},
                                 {"name", row.name},       {"type", row.kind},
                                 {"content", row.content}, {"action", row.action},
                                 {"detail", row.detail},   {"status", row.status}};
    Add(InertJson(json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
}

void Feed::OnAppended(const std::vector<domain::InboxEntry>& entries) {
    for (const domain::InboxEntry& entry : entries) AddEntry(entry);
}

void Feed::OnChanged(domain::InboxChange change, const domain::InboxEntry& entry) {
    // Other kinds of change add no item. A handled or updated entry is sent again under the same
    // entry id, and the page script uses that id to replace the existing row.
    if (change == domain::InboxChange::Handled || change == domain::InboxChange::Updated)
        AddEntry(entry);
}

// Only the version is counted and the bytes are not kept; readers compare the version to decide
// whether to fetch the picture again.
void Feed::OnPictureChanged(const std::string&) {
    std::lock_guard lock(mutex_);
    ++pictureVersion_;
}

void Feed::OnBroadcastProgress(const marketing::BroadcastProgress& event) {
    std::lock_guard lock(mutex_);
    progress_[IndexOf(event.list)] = event;
}

}  // namespace wxp::program::console
