/*
 * Implements the flow list's commands, its checks and the loading of stored flows. Each command
 * normalizes and checks the flow on its own, then under order_ builds the new list from the
 * current snapshot, applies the catch-all order rule by comparing before and after, and through
 * Put publishes both the full list and the tried list before telling listeners. Load repairs what
 * it can and moves catch-alls last, reporting each problem by stored row instead of refusing. The
 * tried list holds only flows that answer, with at most one catch-all.
 */
#include "domain/flow_list.h"

#include <algorithm>

namespace wxp::domain {

namespace {

// True when at least one name is not blank; an invite naming only blank groups has nowhere to
// invite.
bool NamesAGroup(const Flow& flow) {
    return std::any_of(flow.groups.begin(), flow.groups.end(),
                       [](const std::string& name) { return !IsBlank(name); });
}

// A flow that is not the catch-all needs at least one keyword and none of them blank, e.g. {"a", "
// "} is EmptyKeyword.
Refusal CheckKeywords(const Flow& flow) {
    if (flow.catchAll) return Refusal::None;
    if (flow.keywords.empty()) return Refusal::EmptyKeyword;
    for (const std::string& keyword : flow.keywords)
        if (IsBlank(keyword)) return Refusal::EmptyKeyword;
    return Refusal::None;
}

Refusal CheckAction(const Flow& flow) {
    switch (flow.action) {
        case FlowAction::SendText:
            return IsBlank(flow.replyText) ? Refusal::EmptyText : Refusal::None;
        case FlowAction::SendPicture:
            return CheckPicturePath(flow.picturePath);
        case FlowAction::Invite:
            return NamesAGroup(flow) ? Refusal::None : Refusal::NoGroup;
    }
    return Refusal::UnknownKind;
}

// A catch-all's keywords are never read: none are kept, so that equal flows compare equal.
Flow Normalized(Flow flow) {
    // An unknown flow is left exactly as stored, so it is written back word for word.
    if (flow.catchAll && !flow.unknown) {
        flow.keywords.clear();
        flow.keywordList = false;
    }
    return flow;
}

// An unknown flow never counts as the catch-all, even with the flag set.
bool IsCatchAll(const Flow& flow) {
    return flow.catchAll && !flow.unknown;
}

std::size_t CatchAllCount(const FlowList::Flows& flows) {
    return static_cast<std::size_t>(std::count_if(flows.begin(), flows.end(), IsCatchAll));
}

// Whether a flow other than a catch-all comes after a catch-all.
bool CatchAllBeforeOthers(const FlowList::Flows& flows) {
    // With no catch-all, first is end and the answer is false.
    const auto first = std::find_if(flows.begin(), flows.end(), IsCatchAll);
    return std::any_of(first, flows.end(), [](const Flow& f) { return !IsCatchAll(f); });
}

// The order rule for a list that was `before` and would be `after`. A list loaded with more
// than one catch-all may keep them; an edit may not add one.
Refusal CheckOrder(const FlowList::Flows& before, const FlowList::Flows& after) {
    // E.g. a list loaded with two catch-alls passes an edit that keeps the count at 2, but a third
    // (3 > 2) is refused; a single one never trips this.
    const std::size_t catchAlls = CatchAllCount(after);
    if (catchAlls > 1 && catchAlls > CatchAllCount(before)) return Refusal::SecondCatchAll;
    if (CatchAllBeforeOthers(after)) return Refusal::CatchAllNotLast;
    return Refusal::None;
}

}  // namespace

Refusal FlowList::Check(const Flow& flow) {
    // Only the first problem found is returned: unknown kind, then keywords, then the action.
    if (flow.unknown) return Refusal::UnknownKind;
    if (const Refusal keywords = CheckKeywords(flow); keywords != Refusal::None) return keywords;
    return CheckAction(flow);
}

bool FlowList::Answers(const Flow& flow) {
    if (flow.unknown) return false;
    // Looser than Check: a blank keyword still matches, and a picture answers even when its file
    // is missing.
    if (!flow.catchAll && flow.keywords.empty()) return false;
    switch (flow.action) {
        case FlowAction::SendText:
            return !IsBlank(flow.replyText);
        case FlowAction::SendPicture:
            return true;
        case FlowAction::Invite:
            return NamesAGroup(flow);
    }
    return false;
}

std::optional<Flow> FlowList::At(std::size_t index) const {
    const Snapshot flows = All();
    if (index >= flows->size()) return std::nullopt;
    return (*flows)[index];
}

void FlowList::Put(Flows flows) {
    Flows tried;
    bool catchAllSeen = false;
    // The tried list keeps the full list's order, e.g. [a, C1, C2] with both catch-alls gives [a,
    // C1].
    for (const Flow& flow : flows) {
        // A second catch-all is never reached.
        if (!Answers(flow) || (catchAllSeen && flow.catchAll)) continue;
        catchAllSeen = catchAllSeen || flow.catchAll;
        tried.push_back(flow);
    }
    all_.Put(std::move(flows));
    tried_.Put(std::move(tried));
}

template <typename Notify>
void FlowList::Tell(Notify&& notify) {
    listeners_.ForEach([&](FlowListener& l) { notify(l); });
}

Placed FlowList::Add(Flow flow) {
    // Normalized first, so a catch-all carries no keywords when it is checked and stored.
    flow = Normalized(std::move(flow));
    if (const Refusal refusal = Check(flow); refusal != Refusal::None) return {refusal, 0};
    std::lock_guard order(order_);
    const Snapshot before = All();
    Flows after = *before;
    auto at = after.end();
    // A keyword flow goes just before the first catch-all, e.g. [a, b, C] gets it at index 2 and C
    // moves to 3; a catch-all goes at the end, where CheckOrder refuses it if one is already
    // there.
    if (!flow.catchAll) at = std::find_if(after.begin(), after.end(), IsCatchAll);
    const auto index = static_cast<std::size_t>(at - after.begin());
    after.insert(at, std::move(flow));
    // Only the copy was changed, so a refusal leaves the list and its listeners untouched.
    if (const Refusal refusal = CheckOrder(*before, after); refusal != Refusal::None)
        return {refusal, 0};
    Put(std::move(after));
    Tell([&](FlowListener& l) { l.OnInserted(*this, index); });
    return {Refusal::None, index};
}

Refusal FlowList::Replace(std::size_t index, Flow flow) {
    flow = Normalized(std::move(flow));
    // Checked before the lock: a picture's check reads the file.
    if (const Refusal refusal = Check(flow); refusal != Refusal::None) return refusal;
    std::lock_guard order(order_);
    const Snapshot before = All();
    if (index >= before->size()) return Refusal::NoSuchIndex;
    Flows after = *before;
    after[index] = std::move(flow);
    // E.g. turning a into a catch-all in [a, b] gives [C, b], refused as CatchAllNotLast; in [a,
    // C] it would make a second one, refused as SecondCatchAll.
    if (const Refusal refusal = CheckOrder(*before, after); refusal != Refusal::None)
        return refusal;
    Put(std::move(after));
    Tell([&](FlowListener& l) { l.OnReplaced(*this, index); });
    return Refusal::None;
}

// No order check: taking a flow out of a list that keeps the rule cannot add a catch-all or put
// one before another flow.
Refusal FlowList::Remove(std::size_t index) {
    std::lock_guard order(order_);
    const Snapshot before = All();
    if (index >= before->size()) return Refusal::NoSuchIndex;
    Flows after = *before;
    after.erase(after.begin() + static_cast<std::ptrdiff_t>(index));
    Put(std::move(after));
    Tell([&](FlowListener& l) { l.OnRemoved(*this, index); });
    return Refusal::None;
}

Refusal FlowList::Move(std::size_t from, std::size_t to) {
    std::lock_guard order(order_);
    const Snapshot before = All();
    if (from >= before->size() || to >= before->size()) return Refusal::NoSuchIndex;
    // Nothing is published and no listener hears anything.
    if (from == to) return Refusal::None;
    Flows after = *before;
    // Moving the catch-all up or a keyword flow below it, e.g. [a, C] from 0 to 1, is refused by
    // CheckOrder.
    MoveItem(after, from, to);
    if (const Refusal refusal = CheckOrder(*before, after); refusal != Refusal::None)
        return refusal;
    Put(std::move(after));
    Tell([&](FlowListener& l) { l.OnMoved(*this, from, to); });
    return Refusal::None;
}

std::vector<LoadProblem> FlowList::Load(Flows stored) {
    std::vector<LoadProblem> problems;
    // Ignores None, so check results can be passed in directly.
    const auto report = [&](std::size_t row, Refusal problem) {
        if (problem != Refusal::None) problems.push_back({row, problem});
    };
    for (std::size_t row = 0; row < stored.size(); ++row) {
        Flow& flow = stored[row];
        // Unknown rows skip every repair; not being catch-alls, they stay among the other flows.
        if (flow.unknown) {
            report(row, Refusal::UnknownKind);
            continue;
        }
        if (!flow.catchAll) {
            // Only empty strings are erased, not blank ones: {"a", "", "b"} becomes {"a", "b"}
            // with EmptyKeyword, {"", ""} becomes the catch-all, and a row with no keywords at all
            // becomes the catch-all without any report.
            if (std::erase(flow.keywords, std::string()) > 0) report(row, Refusal::EmptyKeyword);
            if (flow.keywords.empty()) {
                flow.catchAll = true;
            } else {
                // Only a blank, non-empty keyword can be reported here, and it stays.
                report(row, CheckKeywords(flow));
            }
        }
        flow = Normalized(std::move(flow));
        // A problem with the action is reported, and the flow is kept anyway.
        report(row, CheckAction(flow));
    }

    // Catch-alls go last, each one after the first being a second one; the stored order is
    // kept within both parts.
    std::vector<std::size_t> rows(stored.size());
    for (std::size_t row = 0; row < rows.size(); ++row) rows[row] = row;
    // rows maps each new position to its stored row, e.g. stored [C, a, b] gives [1, 2, 0].
    const auto othersEnd = std::stable_partition(
        rows.begin(), rows.end(), [&](std::size_t row) { return !IsCatchAll(stored[row]); });
    for (auto it = othersEnd; it != rows.end(); ++it) {
        // A catch-all stored above some other flow has moved past it, e.g. stored [C, a] reports
        // row 0 as CatchAllNotLast; every catch-all after the first in the new order is also
        // SecondCatchAll.
        const bool movedPastOthers =
            std::any_of(rows.begin(), othersEnd, [&](std::size_t other) { return other > *it; });
        if (movedPastOthers) report(*it, Refusal::CatchAllNotLast);
        if (it != othersEnd) report(*it, Refusal::SecondCatchAll);
    }
    // This second pass adds problems out of row order; the stable sort orders them by row and
    // keeps each row's reports in the order they were found.
    std::stable_sort(problems.begin(), problems.end(),
                     [](const LoadProblem& a, const LoadProblem& b) { return a.row < b.row; });

    Flows flows;
    flows.reserve(stored.size());
    for (const std::size_t row : rows) flows.push_back(std::move(stored[row]));
    // The repair worked on the local copy, so only the publishing and OnReset are ordered.
    std::lock_guard order(order_);
    Put(std::move(flows));
    Tell([&](FlowListener& l) { l.OnReset(*this); });
    return problems;
}

}  // namespace wxp::domain
