#pragma once
// What the flow list and the broadcast content lists share: why an edit is refused, what a load
// from the store found, how listeners hear the changes, and the copy-on-write storage that gives
// the workers a snapshot for nothing.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wxp::domain {

// Why a list refused an edit; the views word it. The same codes name what a load found in the
// store (see LoadProblem).
enum class Refusal : std::uint8_t {
    None,             // done
    NoSuchIndex,      // an index outside the list
    UnknownKind,      // a flow of a kind or an action this version does not know
    EmptyKeyword,     // an empty or blank keyword, and the flow is not the catch-all
    CatchAllNotLast,  // a catch-all would come before a flow that is not one
    SecondCatchAll,   // the list has its catch-all already
    NoGroup,          // an invitation naming no group (or only blank names)
    EmptyText,        // a text to send (a reply, a broadcast content) empty or blank
    PictureMissing,   // the picture's path names no file the program can read
    NotAPicture,      // the file is not a JPEG, PNG, GIF or BMP picture
};

// An edit that places an item: where it went when done.
struct Placed {
    Refusal refusal = Refusal::None;
    std::size_t index = 0;
    bool Done() const { return refusal == Refusal::None; }
    friend bool operator==(const Placed&, const Placed&) = default;
};

// A stored row a command would have refused, and was loaded all the same (what the list does
// with each is said where the list's Load is declared). `row` counts the stored rows from 0.
struct LoadProblem {
    std::size_t row = 0;
    Refusal problem = Refusal::None;
    friend bool operator==(const LoadProblem&, const LoadProblem&) = default;
};

// Calls come on the changing thread, after the change and outside the list's data lock, so a
// listener may read the list; it must not change it (the change would wait for the very
// notification it is made from). Calls about one list arrive in the order of its changes.
template <typename List>
class ListListener {
  public:
    // An item was put at `index`; those from there on moved down by one.
    virtual void OnInserted(const List& /*list*/, std::size_t /*index*/) {}
    // The item at `index` is another one now.
    virtual void OnReplaced(const List& /*list*/, std::size_t /*index*/) {}
    // The item at `index` went; those below it moved up by one.
    virtual void OnRemoved(const List& /*list*/, std::size_t /*index*/) {}
    // The item at `from` is at `to` now (`to` counted in the list after the move); those in
    // between moved by one towards `from`.
    virtual void OnMoved(const List& /*list*/, std::size_t /*from*/, std::size_t /*to*/) {}
    // Every item may have changed (a load from the store).
    virtual void OnReset(const List& /*list*/) {}

  protected:
    ~ListListener() = default;
};

// Nothing but spaces (ASCII white space or the full-width space): nothing a person would read.
bool IsBlank(std::string_view text);

// What the picture check (CheckPictureFile) says, as a refusal: None for a picture.
Refusal CheckPicturePath(const std::string& path);

// The item at `from` taken out and put back at `to`. Both must be indices of `items`.
template <typename Item>
void MoveItem(std::vector<Item>& items, std::size_t from, std::size_t to) {
    const auto at = [&](std::size_t i) { return items.begin() + static_cast<std::ptrdiff_t>(i); };
    if (from < to) {
        std::rotate(at(from), at(from + 1), at(to + 1));
    } else if (to < from) {
        std::rotate(at(to), at(from), at(from + 1));
    }
}

// A list's items behind a lock, replaced whole at each change: a reader takes the current
// vector with one shared pointer copy and keeps it unchanged for as long as it likes.
template <typename Item>
class SharedItems {
  public:
    using Items = std::vector<Item>;
    using Snapshot = std::shared_ptr<const Items>;

    Snapshot Get() const {
        std::lock_guard lock(mutex_);
        return items_;
    }
    void Put(Items items) {
        Snapshot next = std::make_shared<const Items>(std::move(items));
        std::lock_guard lock(mutex_);
        items_.swap(next);
    }

  private:
    mutable std::mutex mutex_;
    Snapshot items_ = std::make_shared<const Items>();
};

}  // namespace wxp::domain
