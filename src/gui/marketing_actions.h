#pragma once
// What the window's buttons and editors ask of the flows and the broadcast contents, once the
// user has confirmed: the program's list commands, behind an interface so that tests can stand
// in for them.

#include <cstddef>

#include "domain/content_list.h"
#include "domain/flows.h"
#include "marketing/list_commands.h"

namespace wxp::gui {

using marketing::EditResult;

// Indices name items in list order (the row a view shows). A refused edit says why; one the
// store refused changed nothing, and a notice has said so.
class MarketingActions {
  public:
    virtual ~MarketingActions() = default;

    virtual EditResult AddFlow(domain::Flow flow) = 0;
    virtual EditResult ReplaceFlow(std::size_t index, domain::Flow flow) = 0;
    virtual EditResult RemoveFlow(std::size_t index) = 0;
    // The flow at `from` goes to `to` (counted in the list after the move).
    virtual EditResult MoveFlow(std::size_t from, std::size_t to) = 0;
    virtual EditResult RemoveAllFlows() = 0;
    virtual EditResult AddContent(domain::BroadcastList list, domain::Content content) = 0;
    virtual EditResult RemoveContent(domain::BroadcastList list, std::size_t index) = 0;
};

// The actions through the program's list commands.
class ListCommandActions final : public MarketingActions {
  public:
    explicit ListCommandActions(marketing::ListCommands& lists) : lists_(lists) {}

    EditResult AddFlow(domain::Flow flow) override { return lists_.AddFlow(std::move(flow)); }
    EditResult ReplaceFlow(std::size_t index, domain::Flow flow) override {
        return lists_.ReplaceFlow(index, std::move(flow));
    }
    EditResult RemoveFlow(std::size_t index) override { return lists_.RemoveFlow(index); }
    EditResult MoveFlow(std::size_t from, std::size_t to) override {
        return lists_.MoveFlow(from, to);
    }
    EditResult RemoveAllFlows() override { return lists_.RemoveAllFlows(); }
    EditResult AddContent(domain::BroadcastList list, domain::Content content) override {
        return lists_.AddContent(list, std::move(content));
    }
    EditResult RemoveContent(domain::BroadcastList list, std::size_t index) override {
        return lists_.RemoveContent(list, index);
    }

  private:
    marketing::ListCommands& lists_;
};

}  // namespace wxp::gui
