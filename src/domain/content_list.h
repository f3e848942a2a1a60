#pragma once
// The contents a broadcast sends, one list per broadcast, in the order they are sent: a text
// (a template, filled per receiver) or a picture file. The editors, the command line and the
// store change a list only through its commands; a broadcast reads a snapshot.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "data/observers.h"
#include "domain/broadcast_run.h"
#include "domain/list_edits.h"

namespace wxp::domain {

enum class ContentKind : std::uint8_t { Text, Picture };

struct Content {
    ContentKind kind = ContentKind::Text;
    std::string text;  // Text: what is sent
    std::string path;  // Picture: the file whose whole content is sent

    static Content Text(std::string text) { return {ContentKind::Text, std::move(text), {}}; }
    static Content Picture(std::string path) { return {ContentKind::Picture, {}, std::move(path)}; }
    friend bool operator==(const Content&, const Content&) = default;
};

class ContentList;
using ContentListener = ListListener<ContentList>;

// Safe from any thread; each command is atomic and its listeners hear it before the next
// command changes the list. Indices name contents in list order.
class ContentList {
  public:
    using Contents = std::vector<Content>;
    using Snapshot = SharedItems<Content>::Snapshot;

    explicit ContentList(BroadcastList list) : list_(list) {}
    ContentList(const ContentList&) = delete;
    ContentList& operator=(const ContentList&) = delete;

    BroadcastList List() const { return list_; }

    // Every content in list order; the snapshot never changes.
    Snapshot All() const { return items_.Get(); }
    std::size_t Count() const { return All()->size(); }
    std::optional<Content> At(std::size_t index) const;

    // Adds the content at the end; where it went when done.
    Placed Add(Content content);
    Refusal Remove(std::size_t index);
    // The content at `from` goes to `to` (counted in the list after the move).
    Refusal Move(std::size_t from, std::size_t to);

    // Replaces the whole list by the contents read from the store, in stored order. Nothing
    // stored is dropped; what Add would refuse is kept and reported by stored row, in row order:
    // a blank text (EmptyText) is never sent (see Sendable); a picture that is missing or not a
    // picture is sent as before, and the send says the file cannot be sent.
    std::vector<LoadProblem> Load(Contents stored);

    // What Add says about the content.
    static Refusal Check(const Content& content);
    // Whether a broadcast sends the content: anything but a blank text.
    static bool Sendable(const Content& content);

    Observers<ContentListener>& Listeners() { return listeners_; }

  private:
    template <typename Notify>
    void Tell(Notify&& notify);

    const BroadcastList list_;
    // Held across a change and its notification, so that listeners hear changes in order.
    std::mutex order_;
    SharedItems<Content> items_;
    Observers<ContentListener> listeners_;
};

}  // namespace wxp::domain
