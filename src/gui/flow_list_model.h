#pragma once
// The flow list of the window ("a_流程超级列表框"): a Qt model over the domain's flow list, one
// row per flow in the order they are tried.

#include <optional>

#include "domain/flow_list.h"
#include "gui/replayed_rows.h"

class QTableView;

namespace wxp::gui {

class FlowListModel final : public DomainListModel<domain::FlowList, domain::Flow> {
  public:
    enum Column { kTrigger = 0, kKeywords, kAction, kValue, kColumnCount };

    explicit FlowListModel(domain::FlowList& list, QObject* parent = nullptr);

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The flow the row shows; nullopt for a row the views were not told of.
    std::optional<domain::Flow> FlowAt(int row) const;
};

// Puts `model` into `view` with the columns' widths.
void BindFlowView(QTableView* view, FlowListModel* model);

}  // namespace wxp::gui
