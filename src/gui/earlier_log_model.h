#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <vector>

#include "domain/kept_history.h"
#include "state/event_log_row.h"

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
    void Show(const std::vector<domain::KeptEvent>& events);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

  private:
    // A kept event in the event log's words, worded once when it is shown.
    struct Row {
        std::int64_t timeMs = 0;
        state::EventLogRow cells;
    };

    const QAbstractItemModel& live_;
    std::vector<Row> rows_;
};

// The earlier rows followed by the live ones, as the event log's view shows them.
QConcatenateTablesProxyModel* EarlierThenLive(EarlierLogModel* earlier, QAbstractItemModel* live,
                                              QObject* parent);

}  // namespace wxp::gui
