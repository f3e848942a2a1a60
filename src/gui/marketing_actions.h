#pragma once

#include <functional>
#include <string_view>

#include "marketing/marketing_store.h"

namespace wxp::gui {

// What the window's buttons and editors ask of the flow and content store. Rows are addressed
// by their index in the lists, which is the store's table order. Each write reports success.
class MarketingActions {
public:
    virtual ~MarketingActions() = default;

    virtual bool AddFlow(const marketing::FlowRecord& flow) = 0;
    virtual bool ModifyFlow(int row, const marketing::FlowRecord& flow) = 0;
    virtual bool DeleteFlow(int row) = 0;
    virtual bool DeleteAllFlows() = 0;
    virtual bool AddContent(marketing::ContentTable table, std::string_view content) = 0;
    virtual bool DeleteContent(marketing::ContentTable table, int row) = 0;
    // Refills the flow list and both content lists from the store.
    virtual void ReloadLists() = 0;
};

// The actions on a store, with the refill of the lists given by the caller (the store's own
// list glue).
class StoreMarketingActions final : public MarketingActions {
public:
    StoreMarketingActions(marketing::MarketingStore& store, std::function<void()> reloadLists)
        : store_(store), reloadLists_(std::move(reloadLists)) {}

    bool AddFlow(const marketing::FlowRecord& flow) override { return store_.AddFlow(flow); }
    bool ModifyFlow(int row, const marketing::FlowRecord& flow) override {
        return store_.ModifyFlow(row, flow);
    }
    bool DeleteFlow(int row) override { return store_.DeleteFlow(row); }
    bool DeleteAllFlows() override { return store_.DeleteAllFlows(); }
    bool AddContent(marketing::ContentTable table, std::string_view content) override {
        return store_.AddContent(table, content);
    }
    bool DeleteContent(marketing::ContentTable table, int row) override {
        return store_.DeleteContent(table, row);
    }
    void ReloadLists() override {
        if (reloadLists_) reloadLists_();
    }

private:
    marketing::MarketingStore& store_;
    std::function<void()> reloadLists_;
};

}  // namespace wxp::gui
