/*
 * Makes every edit of the model's flow list and two content lists happen together with the
 * matching store write, one edit at a time under mutex_. Each edit snapshots the list, lets the
 * model apply or refuse the edit, and only when it is applied writes the whole list through
 * StoreFlows or StoreContents. If that write fails, the snapshot is loaded back and
 * StoreWriteFailed is published. Open and Load are the start-up steps: Open reports an unreadable
 * or uncreatable file, and Load fills the lists and reports each stored row the lists flag.
 */
#include "marketing/list_commands.h"

#include <string>
#include <utility>

#include "marketing/typed_flows.h"

namespace wxp::marketing {

namespace {

// Callers pass only a refusal other than None, so Done() is false while storeFailed stays false.
EditResult Refused(domain::Refusal refusal) {
    return EditResult{.refusal = refusal};
}

}  // namespace

MarketingStore::OpenStatus ListCommands::Open(const std::filesystem::path& dataDir) {
    const auto status = store_.Open(dataDir / std::string(kStoreFileName));
    if (status == MarketingStore::OpenStatus::Unreadable)
        model_.notices.Publish(domain::notice::StoreUnreadable{});
    if (status == MarketingStore::OpenStatus::Failed)
        model_.notices.Publish(domain::notice::StoreNotCreated{});
    return status;
}

void ListCommands::Load() {
    // Load holds the edit mutex so that no edit interleaves with the refill. Open does not take
    // it.
    std::lock_guard lock(mutex_);
    const auto flows = store_.Flows();
    // A flow table that cannot be read loads as an empty list. Each problem the model's Load
    // reports becomes its own notice, with the row it names.
    for (const domain::LoadProblem& p :
         model_.flows.Load(flows ? FlowsOf(*flows) : std::vector<domain::Flow>{}))
        model_.notices.Publish(domain::notice::StoredFlowProblem{p.row, p.problem});
    // Each content list is loaded from its own table, and its problems are reported with the list
    // they came from.
    for (const auto list : {domain::BroadcastList::Group, domain::BroadcastList::Friend}) {
        const auto contents = store_.Contents(list);
        for (const domain::LoadProblem& p : model_.Contents(list).Load(
                 contents ? ContentsOf(*contents) : std::vector<domain::Content>{}))
            model_.notices.Publish(domain::notice::StoredContentProblem{list, p.row, p.problem});
    }
}

void ListCommands::SayStoreFailed() {
    model_.notices.Publish(domain::notice::StoreWriteFailed{});
}

// Every edit rewrites the whole table in one transaction: the store addresses rows by their
// place, and a move or a load that put the catch-all last changes every place after it.
EditResult ListCommands::StoreFlows(const domain::FlowList::Snapshot& before, EditResult done) {
    if (store_.ReplaceFlows(RecordsOf(*model_.flows.All()))) return done;
    // Restores the list to the snapshot, so the model again matches what the store held before the
    // edit.
    model_.flows.Load(*before);
    SayStoreFailed();
    return EditResult{.storeFailed = true};
}

EditResult ListCommands::StoreContents(domain::BroadcastList list,
                                       const domain::ContentList::Snapshot& before,
                                       EditResult done) {
    domain::ContentList& contents = model_.Contents(list);
    if (store_.ReplaceContents(list, RecordsOf(*contents.All()))) return done;
    contents.Load(*before);
    SayStoreFailed();
    return EditResult{.storeFailed = true};
}

EditResult ListCommands::AddFlow(domain::Flow flow) {
    std::lock_guard lock(mutex_);
    // The snapshot is taken before the model changes, so a failed store write can restore it.
    const auto before = model_.flows.All();
    const domain::Placed placed = model_.flows.Add(std::move(flow));
    // A refused edit returns before the store is touched.
    if (!placed.Done()) return Refused(placed.refusal);
    return StoreFlows(before, EditResult{.index = placed.index});
}

EditResult ListCommands::ReplaceFlow(std::size_t index, domain::Flow flow) {
    std::lock_guard lock(mutex_);
    const auto before = model_.flows.All();
    const domain::Refusal refusal = model_.flows.Replace(index, std::move(flow));
    if (refusal != domain::Refusal::None) return Refused(refusal);
    return StoreFlows(before, EditResult{.index = index});
}

EditResult ListCommands::RemoveFlow(std::size_t index) {
    std::lock_guard lock(mutex_);
    const auto before = model_.flows.All();
    const domain::Refusal refusal = model_.flows.Remove(index);
    if (refusal != domain::Refusal::None) return Refused(refusal);
    // A removal reports no place, so a successful result keeps the default index of 0.
    return StoreFlows(before, {});
}

EditResult ListCommands::MoveFlow(std::size_t from, std::size_t to) {
    std::lock_guard lock(mutex_);
    const auto before = model_.flows.All();
    const domain::Refusal refusal = model_.flows.Move(from, to);
    if (refusal != domain::Refusal::None) return Refused(refusal);
    // The result names where the moved flow now sits.
    return StoreFlows(before, EditResult{.index = to});
}

EditResult ListCommands::RemoveAllFlows() {
    std::lock_guard lock(mutex_);
    const auto before = model_.flows.All();
    // Loading an empty list clears it without any refusal path, and the empty list is still
    // written to the store.
    model_.flows.Load({});
    return StoreFlows(before, {});
}

EditResult ListCommands::AddContent(domain::BroadcastList list, domain::Content content) {
    std::lock_guard lock(mutex_);
    domain::ContentList& contents = model_.Contents(list);
    const auto before = contents.All();
    const domain::Placed placed = contents.Add(std::move(content));
    if (!placed.Done()) return Refused(placed.refusal);
    return StoreContents(list, before, EditResult{.index = placed.index});
}

EditResult ListCommands::RemoveContent(domain::BroadcastList list, std::size_t index) {
    std::lock_guard lock(mutex_);
    domain::ContentList& contents = model_.Contents(list);
    const auto before = contents.All();
    const domain::Refusal refusal = contents.Remove(index);
    if (refusal != domain::Refusal::None) return Refused(refusal);
    // As with flows, a removed content leaves the result's index at 0.
    return StoreContents(list, before, {});
}

EditResult ListCommands::MoveContent(domain::BroadcastList list, std::size_t from, std::size_t to) {
    std::lock_guard lock(mutex_);
    domain::ContentList& contents = model_.Contents(list);
    const auto before = contents.All();
    const domain::Refusal refusal = contents.Move(from, to);
    if (refusal != domain::Refusal::None) return Refused(refusal);
    return StoreContents(list, before, EditResult{.index = to});
}

}  // namespace wxp::marketing
