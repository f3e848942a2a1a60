/*
 * Implements the content list's commands as copy-on-write. Each change, under order_, copies the
 * current snapshot, edits the copy, publishes it with items_.Put and tells every listener before
 * order_ is released, so listeners hear changes in order. Readers holding an older snapshot keep
 * it unchanged. Add refuses a content that Check rejects without touching the list, while Load
 * keeps every stored row and only reports the problems.
 */
#include "domain/content_list.h"

namespace wxp::domain {

Refusal ContentList::Check(const Content& content) {
    switch (content.kind) {
        case ContentKind::Text:
            return IsBlank(content.text) ? Refusal::EmptyText : Refusal::None;
        case ContentKind::Picture:
            return CheckPicturePath(content.path);
    }
    // Reached only when kind holds a value other than Text or Picture, since the switch returns
    // for both.
    return Refusal::UnknownKind;
}

bool ContentList::Sendable(const Content& content) {
    // Unlike Check, a picture counts whatever its path says; only a blank text is left out.
    return content.kind != ContentKind::Text || !IsBlank(content.text);
}

std::optional<Content> ContentList::At(std::size_t index) const {
    const Snapshot contents = All();
    if (index >= contents->size()) return std::nullopt;
    return (*contents)[index];
}

template <typename Notify>
void ContentList::Tell(Notify&& notify) {
    listeners_.ForEach([&](ContentListener& l) { notify(l); });
}

Placed ContentList::Add(Content content) {
    // Checked before order_ is taken, since a picture's check reads the file; a refusal comes back
    // with index 0 and the list unchanged.
    if (const Refusal refusal = Check(content); refusal != Refusal::None) return {refusal, 0};
    std::lock_guard order(order_);
    // The copy is made under order_, so two adds cannot start from the same snapshot and lose one;
    // the new index is the old size, e.g. 3 contents give index 3.
    Contents after = *All();
    const std::size_t index = after.size();
    after.push_back(std::move(content));
    items_.Put(std::move(after));
    Tell([&](ContentListener& l) { l.OnInserted(*this, index); });
    return {Refusal::None, index};
}

Refusal ContentList::Remove(std::size_t index) {
    std::lock_guard order(order_);
    const Snapshot before = All();
    if (index >= before->size()) return Refusal::NoSuchIndex;
    Contents after = *before;
    after.erase(after.begin() + static_cast<std::ptrdiff_t>(index));
    items_.Put(std::move(after));
    Tell([&](ContentListener& l) { l.OnRemoved(*this, index); });
    return Refusal::None;
}

Refusal ContentList::Move(std::size_t from, std::size_t to) {
    std::lock_guard order(order_);
    const Snapshot before = All();
    if (from >= before->size() || to >= before->size()) return Refusal::NoSuchIndex;
    // Nothing is published and no listener hears anything.
    if (from == to) return Refusal::None;
    Contents after = *before;
    MoveItem(after, from, to);
    items_.Put(std::move(after));
    Tell([&](ContentListener& l) { l.OnMoved(*this, from, to); });
    return Refusal::None;
}

std::vector<LoadProblem> ContentList::Load(Contents stored) {
    std::vector<LoadProblem> problems;
    // Every row is checked and kept; rows are walked upward, so problems come out in row order.
    for (std::size_t row = 0; row < stored.size(); ++row)
        if (const Refusal problem = Check(stored[row]); problem != Refusal::None)
            problems.push_back({row, problem});
    // Only the swap and OnReset are ordered; the checks above ran outside the lock.
    std::lock_guard order(order_);
    items_.Put(std::move(stored));
    Tell([&](ContentListener& l) { l.OnReset(*this); });
    return problems;
}

}  // namespace wxp::domain
