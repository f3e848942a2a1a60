#pragma once

#include <QAbstractTableModel>
#include <QConcatenateTablesProxyModel>
#include <cstdint>
#include <deque>
#include <vector>

#include "data/clock.h"
#include "domain/kept_history.h"
#include "views/event_log_row.h"

class QAbstractItemModel;

namespace wxp::gui {

// The rows of the event log that an earlier run kept in the history, shown greyed above the
// rows of this run; a row its run ended without answering says so in its status, in a colour
// of its own. They are the window's alone: the engine's event log never holds them, so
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
    // When the row's event arrived, as the history kept it.
    std::int64_t TimeMs(int row) const;

  private:
    // A kept event in the event log's words, worded once when it is shown.
    struct Row {
        std::int64_t timeMs = 0;
        views::EventLogRow cells;
        bool endedUnanswered = false;  // its run ended before answering it
    };

    const QAbstractItemModel& live_;
    std::vector<Row> rows_;
};

// The earlier rows followed by the live ones, as the event log's view shows them, with one more
// column at the end: when each row arrived ("09:30:15"; "12-04 21:05" for another day). The
// earlier rows' times are the history's; a live row's is the moment it reached the window,
// which follows its arrival within the window's flush. Every other column is the sources'.
class EventLogRows final : public QConcatenateTablesProxyModel {
    Q_OBJECT
  public:
    EventLogRows(EarlierLogModel* earlier, QAbstractItemModel* live, Clock& clock,
                 QObject* parent = nullptr);

    // The time column's index: the sources' column count.
    int TimeColumn() const;

    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

  private:
    std::int64_t RowTimeMs(int row) const;

    EarlierLogModel* earlier_;
    Clock& clock_;
    // Per live row: the second it reached the window (seconds since the epoch).
    std::deque<std::uint32_t> liveSeconds_;
};

// The text of the time column for `timeMs`, seen at `nowMs`.
QString EventTimeText(std::int64_t timeMs, std::int64_t nowMs);

}  // namespace wxp::gui
