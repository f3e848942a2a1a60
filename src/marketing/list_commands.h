#pragma once
// The one way the flows and the broadcast contents change: the window's editors, the command
// line and any other front end call these, and each keeps the model's lists and the store in
// step. The model checks what it is given; the store keeps what the model took.

#include <cstddef>
#include <filesystem>
#include <mutex>

#include "domain/model.h"
#include "marketing/marketing_store.h"

namespace wxp::marketing {

// How an edit ended: refused by the list (why, for the views to word), not stored (the store
// refused; the lists are as they were and a notice said so), or done.
struct EditResult {
    domain::Refusal refusal = domain::Refusal::None;
    bool storeFailed = false;
    // Where an added item went.
    std::size_t index = 0;

    bool Done() const { return refusal == domain::Refusal::None && !storeFailed; }
};

// Safe from any thread: edits are taken one at a time, so a list and its table never differ
// once an edit has returned. The store and the model must outlive the commands.
class ListCommands {
  public:
    ListCommands(MarketingStore& store, domain::Model& model) : store_(store), model_(model) {}
    ListCommands(const ListCommands&) = delete;
    ListCommands& operator=(const ListCommands&) = delete;

    // Opens (or, when missing, creates) mdb.mdb in `dataDir`. A file that is there but is not
    // our database is left as it is and said; the lists then stay empty.
    MarketingStore::OpenStatus Open(const std::filesystem::path& dataDir);
    // Fills the model's lists from the store. Nothing stored is dropped; each stored row the
    // lists would refuse from an editor is said once, with why and what the program does with
    // it. A table that cannot be read leaves its list empty.
    void Load();

    EditResult AddFlow(domain::Flow flow);
    EditResult ReplaceFlow(std::size_t index, domain::Flow flow);
    EditResult RemoveFlow(std::size_t index);
    // The flow at `from` goes to `to` (counted in the list after the move): the order in which
    // flows are tried.
    EditResult MoveFlow(std::size_t from, std::size_t to);
    EditResult RemoveAllFlows();

    EditResult AddContent(domain::BroadcastList list, domain::Content content);
    EditResult RemoveContent(domain::BroadcastList list, std::size_t index);
    EditResult MoveContent(domain::BroadcastList list, std::size_t from, std::size_t to);

  private:
    // Writes the flow list as it now is into the store; on failure puts `before` back.
    EditResult StoreFlows(const domain::FlowList::Snapshot& before, EditResult done);
    EditResult StoreContents(domain::BroadcastList list,
                             const domain::ContentList::Snapshot& before, EditResult done);
    void SayStoreFailed();

    std::mutex mutex_;
    MarketingStore& store_;
    domain::Model& model_;
};

}  // namespace wxp::marketing
