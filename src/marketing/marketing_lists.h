#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

#include "marketing/marketing_store.h"

namespace wxp::views {
class WindowState;
}

namespace wxp::marketing {

// The operations below do the store work once the user has confirmed (the front end asks).

// Opens (or, when missing, creates) mdb.mdb in `dataDir`. A file that is there but is not our
// database is left as it is and reported in the prompt box; the lists then stay empty.
MarketingStore::OpenStatus OpenMarketingStore(MarketingStore& store,
                                              const std::filesystem::path& dataDir,
                                              views::WindowState& window);

// Refills the flow list and both content lists from the store, in table order: row i shows
// record i. No row is selected afterwards. A table that cannot be read leaves its list empty.
void ReloadMarketingLists(const MarketingStore& store, views::WindowState& window);

enum class DeleteOutcome {
    Deleted,          // show kDeletedText
    NothingSelected,  // nothing happened; show nothing
    Failed,           // the store refused; a prompt line says so; show nothing
};

// The "删除" buttons, after the user confirmed kConfirmDeleteText: delete the record of the
// list's selected row, then reload.
DeleteOutcome DeleteSelectedFlow(MarketingStore& store, views::WindowState& window);
DeleteOutcome DeleteSelectedContent(MarketingStore& store, views::WindowState& window,
                                    domain::BroadcastList table);

// "全部删除", after the user confirmed kConfirmDeleteAllText; no message follows. False when the
// store refused (a prompt line says so).
bool DeleteAllFlows(MarketingStore& store, views::WindowState& window);

// The flow editor's confirm: stores `flow` into the record at `modifyRow` (modify mode) or into
// a new record (add mode), and on success appends it to the flow list at once, with the invited
// groups' user names in the hidden column, until the next reload. False when nothing was stored
// (a prompt line says so): the front end then shows no kFlowSavedText.
bool SaveFlow(MarketingStore& store, views::WindowState& window,
              std::optional<std::size_t> modifyRow, const FlowRecord& flow,
              std::string_view groupUserNames);

// The content editor's "确定添加". False when nothing was stored (a prompt line says so).
bool AddContent(MarketingStore& store, views::WindowState& window, domain::BroadcastList table,
                std::string_view content);

}  // namespace wxp::marketing
