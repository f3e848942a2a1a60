/*
 * Drives the window's tables directly from MarketingStore, without the domain model. Every store
 * write that fails publishes StoreWriteFailed to the window's notices. The delete operations
 * always reload all three lists from the store afterwards, so that row i again shows record i
 * whether or not the delete succeeded. SaveFlow and AddContent do not reload. SaveFlow appends a
 * row on success; AddContent leaves the list as it is.
 */
#include "marketing/marketing_lists.h"

#include <string>
#include <vector>

#include "views/window_state.h"

namespace wxp::marketing {

namespace {

views::TableModel& ContentList(views::WindowState& window, domain::BroadcastList table) {
    // Any list other than Group maps to the friend contents table.
    return table == domain::BroadcastList::Group ? window.groupContents : window.friendContents;
}

void FillContentList(views::TableModel& list,
                     const std::optional<std::vector<ContentRecord>>& records) {
    std::vector<views::Cells> rows;
    if (records) {
        rows.reserve(records->size());
        for (size_t i = 0; i < records->size(); ++i)
            rows.push_back({std::to_string(i + 1), (*records)[i].content});
    }
    list.ResetRows(rows);
    // The selection is cleared because the old row number may now point at a different record.
    list.SetSelectedRow(std::nullopt);
}

// The selected row as a store index. A selection left beyond the last row (the list changed
// under it) counts as none, so it can never address another record.
std::optional<int> SelectedIndex(const views::TableModel& list) {
    const auto row = list.SelectedRow();
    // A row at or past RowCount is treated as no selection, so a stale selection never reaches
    // DeleteRow.
    if (!row || *row >= list.RowCount()) return std::nullopt;
    return static_cast<int>(*row);
}

}  // namespace

MarketingStore::OpenStatus OpenMarketingStore(MarketingStore& store,
                                              const std::filesystem::path& dataDir,
                                              views::WindowState& window) {
    const auto status = store.Open(dataDir / std::string(kStoreFileName));
    if (status == MarketingStore::OpenStatus::Unreadable)
        window.notices.Publish(domain::notice::StoreUnreadable{});
    if (status == MarketingStore::OpenStatus::Failed)
        window.notices.Publish(domain::notice::StoreNotCreated{});
    return status;
}

void ReloadMarketingLists(const MarketingStore& store, views::WindowState& window) {
    std::vector<views::Cells> flowRows;
    if (const auto flows = store.Flows()) {
        flowRows.reserve(flows->size());
        for (const FlowRecord& f : *flows)
            flowRows.push_back(
                {f.receivedKind, f.messageContent, f.actionKind, f.actionContent, ""});
    }
    window.flowList.ResetRows(flowRows);
    window.flowList.SetSelectedRow(std::nullopt);
    FillContentList(window.groupContents, store.Contents(domain::BroadcastList::Group));
    FillContentList(window.friendContents, store.Contents(domain::BroadcastList::Friend));
}

DeleteOutcome DeleteSelectedFlow(MarketingStore& store, views::WindowState& window) {
    const auto row = SelectedIndex(window.flowList);
    if (!row) return DeleteOutcome::NothingSelected;
    const bool deleted = store.DeleteFlow(*row);
    if (!deleted) window.notices.Publish(domain::notice::StoreWriteFailed{});
    // The lists are reloaded even after a failed delete, so they show exactly what the store
    // holds.
    ReloadMarketingLists(store, window);
    return deleted ? DeleteOutcome::Deleted : DeleteOutcome::Failed;
}

DeleteOutcome DeleteSelectedContent(MarketingStore& store, views::WindowState& window,
                                    domain::BroadcastList table) {
    const auto row = SelectedIndex(ContentList(window, table));
    if (!row) return DeleteOutcome::NothingSelected;
    const bool deleted = store.DeleteContent(table, *row);
    if (!deleted) window.notices.Publish(domain::notice::StoreWriteFailed{});
    ReloadMarketingLists(store, window);
    return deleted ? DeleteOutcome::Deleted : DeleteOutcome::Failed;
}

bool DeleteAllFlows(MarketingStore& store, views::WindowState& window) {
    const bool deleted = store.DeleteAllFlows();
    if (!deleted) window.notices.Publish(domain::notice::StoreWriteFailed{});
    ReloadMarketingLists(store, window);
    return deleted;
}

bool SaveFlow(MarketingStore& store, views::WindowState& window,
              std::optional<std::size_t> modifyRow, const FlowRecord& flow,
              std::string_view groupUserNames) {
    // modifyRow is a position in table order, and ModifyFlow refuses one past the last record.
    const bool saved =
        modifyRow ? store.ModifyFlow(static_cast<int>(*modifyRow), flow) : store.AddFlow(flow);
    if (!saved) {
        window.notices.Publish(domain::notice::StoreWriteFailed{});
        return false;
    }
    // The list is not reloaded here, so groupUserNames survives in the row only until the next
    // ReloadMarketingLists.
    window.flowList.AppendRow({flow.receivedKind, flow.messageContent, flow.actionKind,
                               flow.actionContent, std::string(groupUserNames)});
    return true;
}

bool AddContent(MarketingStore& store, views::WindowState& window, domain::BroadcastList table,
                std::string_view content) {
    // The window's list is not touched here, whether or not the insert succeeded.
    const bool added = store.AddContent(table, content);
    if (!added) window.notices.Publish(domain::notice::StoreWriteFailed{});
    return added;
}

}  // namespace wxp::marketing
