#pragma once
// The flows of the automatic answering, in the order they are tried: the first flow whose
// keywords a message holds answers it. The editors, the command line and the store change the
// list only through its commands, each of which checks what it is given; the engine reads a
// snapshot per message, the flow list views hear every change.

#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include "data/observers.h"
#include "domain/flows.h"
#include "domain/list_edits.h"

namespace wxp::domain {

class FlowList;
using FlowListener = ListListener<FlowList>;

// Safe from any thread; each command is atomic and its listeners hear it before the next
// command changes the list. Indices name flows in list order.
//
// The list keeps one rule besides each flow's own: the catch-all is the only one and comes
// last. A keyword flow added is put before it.
class FlowList {
  public:
    using Flows = std::vector<Flow>;
    using Snapshot = SharedItems<Flow>::Snapshot;

    FlowList() = default;
    FlowList(const FlowList&) = delete;
    FlowList& operator=(const FlowList&) = delete;

    // Every flow, in list order, as the views show them. The snapshot never changes.
    Snapshot All() const { return all_.Get(); }
    // The flows that answer, in the order they are tried: those that answer nothing (see
    // Answers) are left out. The snapshot never changes; take one per message.
    Snapshot Tried() const { return tried_.Get(); }
    std::size_t Count() const { return All()->size(); }
    std::optional<Flow> At(std::size_t index) const;

    // Adds the flow: a catch-all at the end, any other flow before the catch-all (at the end
    // when there is none). Where it went when done.
    Placed Add(Flow flow);
    Refusal Replace(std::size_t index, Flow flow);
    Refusal Remove(std::size_t index);
    // The flow at `from` goes to `to` (counted in the list after the move).
    Refusal Move(std::size_t from, std::size_t to);

    // Replaces the whole list by the flows read from the store, one per stored row, in stored
    // order. Nothing stored is dropped; what a command would refuse is loaded as follows and
    // reported, by stored row and in row order:
    // - UnknownKind: kept as stored (Flow::unknown); answers nothing.
    // - EmptyKeyword: empty pieces of a keyword list are left out (they would answer every
    //   message); a list of nothing but empty pieces becomes the catch-all. A blank keyword is
    //   kept, and matches what holds those spaces, as it always did.
    // - CatchAllNotLast: the catch-all is moved after every other flow (stored order kept
    //   among them), since it is tried last.
    // - SecondCatchAll: kept after the first catch-all; it answers nothing (the first takes
    //   every message).
    // - NoGroup, EmptyText: kept; answers nothing.
    // - PictureMissing, NotAPicture: kept; answers, and the send says the file cannot be sent.
    std::vector<LoadProblem> Load(Flows stored);

    // What a command says about the flow on its own, leaving its place in the list aside.
    static Refusal Check(const Flow& flow);
    // Whether the flow would answer anything, wherever it stands.
    static bool Answers(const Flow& flow);

    Observers<FlowListener>& Listeners() { return listeners_; }

  private:
    void Put(Flows flows);
    template <typename Notify>
    void Tell(Notify&& notify);

    // Held across a change and its notification, so that listeners hear changes in order.
    std::mutex order_;
    SharedItems<Flow> all_;
    SharedItems<Flow> tried_;
    Observers<FlowListener> listeners_;
};

}  // namespace wxp::domain
