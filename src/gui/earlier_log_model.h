#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "marketing/history_db.h"

class QAbstractItemModel;
class QConcatenateTablesProxyModel;

namespace wxp::gui {

// The rows of the event log that an earlier run kept in the history, shown greyed above the
// rows of this run. They are the window's alone: the engine's event log never holds them, so
// nothing is ever answered or accepted twice. Headers and columns are those of `live`.
class EarlierLogModel final : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit EarlierLogModel(const QAbstractItemModel& live, QObject* parent = nullptr);

    // Adds the kept rows (oldest first) above any shown so far; the window's thread only.
    void Show(std::vector<marketing::KeptEvent> events);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

  private:
    const QAbstractItemModel& live_;
    std::vector<marketing::KeptEvent> events_;
};

// The earlier rows followed by the live ones, as the event log's view shows them.
QConcatenateTablesProxyModel* EarlierThenLive(EarlierLogModel* earlier, QAbstractItemModel* live,
                                              QObject* parent);

}  // namespace wxp::gui
