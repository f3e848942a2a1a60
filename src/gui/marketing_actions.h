#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "marketing/marketing_lists.h"
#include "marketing/marketing_store.h"

namespace wxp::views {
class WindowState;
}

namespace wxp::gui {

// What the window's buttons and editors ask of the flow and content store, once the user has
// confirmed. Each operation keeps the lists in step with the store itself (and writes a prompt
// line when the store refuses), so the window only shows the messages.
class MarketingActions {
  public:
    virtual ~MarketingActions() = default;

    // The flow editor's confirm: into the record at `modifyRow`, or a new one; on success the
    // flow also shows at the end of the flow list until the next refill.
    virtual bool SaveFlow(std::optional<std::size_t> modifyRow, const marketing::FlowRecord& flow,
                          std::string_view groupUserNames) = 0;
    virtual bool AddContent(domain::BroadcastList table, std::string_view content) = 0;
    // The record of the list's selected row; the lists are refilled.
    virtual marketing::DeleteOutcome DeleteSelectedFlow() = 0;
    virtual marketing::DeleteOutcome DeleteSelectedContent(domain::BroadcastList table) = 0;
    virtual bool DeleteAllFlows() = 0;
    // Refills the flow list and both content lists from the store (an editor closed).
    virtual void ReloadLists() = 0;
};

// The actions on the program's store and window state.
class StoreMarketingActions final : public MarketingActions {
  public:
    StoreMarketingActions(marketing::MarketingStore& store, views::WindowState& window)
        : store_(store), window_(window) {}

    bool SaveFlow(std::optional<std::size_t> modifyRow, const marketing::FlowRecord& flow,
                  std::string_view groupUserNames) override {
        return marketing::SaveFlow(store_, window_, modifyRow, flow, groupUserNames);
    }
    bool AddContent(domain::BroadcastList table, std::string_view content) override {
        return marketing::AddContent(store_, window_, table, content);
    }
    marketing::DeleteOutcome DeleteSelectedFlow() override {
        return marketing::DeleteSelectedFlow(store_, window_);
    }
    marketing::DeleteOutcome DeleteSelectedContent(domain::BroadcastList table) override {
        return marketing::DeleteSelectedContent(store_, window_, table);
    }
    bool DeleteAllFlows() override { return marketing::DeleteAllFlows(store_, window_); }
    void ReloadLists() override { marketing::ReloadMarketingLists(store_, window_); }

  private:
    marketing::MarketingStore& store_;
    views::WindowState& window_;
};

}  // namespace wxp::gui
