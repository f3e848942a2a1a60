#pragma once
// A broadcast's content list in the window ("b_群发超级列表框", "c_群发超级列表框"): a Qt model
// over one of the domain's content lists, one row per content in the order they are sent.

#include "domain/content_list.h"
#include "gui/replayed_rows.h"

class QTableView;

namespace wxp::gui {

class ContentListModel final : public DomainListModel<domain::ContentList, domain::Content> {
  public:
    enum Column { kOrdinal = 0, kContent, kColumnCount };

    explicit ContentListModel(domain::ContentList& list, QObject* parent = nullptr);

    domain::BroadcastList List() const { return list_.List(); }

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

  private:
    void RowsShifted(int first) override;
};

// Puts `model` into `view` with the columns' widths.
void BindContentView(QTableView* view, ContentListModel* model);

}  // namespace wxp::gui
