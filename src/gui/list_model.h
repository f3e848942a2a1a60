#pragma once

#include <QAbstractTableModel>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include "views/packed_cells.h"
#include "views/window_observer.h"

class QConcatenateTablesProxyModel;
class QTableView;

namespace wxp::views {
class TableModel;
}

namespace wxp::gui {

// Presents one of the core's lists to Qt views. Workers change the core list from any thread;
// their notifications are queued here and replayed on the GUI thread in the order they were
// made, so what the views see only ever moves by the signals this model emitted. Appends that
// arrive between two replays become one beginInsertRows, which keeps a log of a million rows
// fluid.
//
// A list whose rows can be removed (rows the delete buttons take out, lists a reload refills) is
// mirrored: each notice carries the rows as they were right after the change, so a view row
// shows what the core held when the view was told of it, even while a removal is still on its
// way. The event log only ever grows and is far too large to copy; it is read from the core in
// place, which is exact for rows that never move.
class ListModel final : public QAbstractTableModel, private views::WindowObserver {
    Q_OBJECT
  public:
    enum class Source {
        Mirror,  // keep a copy of the rows; for lists that remove or refill rows
        Live,    // read cells from the core; only for lists that rows are appended to alone
    };

    // Attaches to the observers of the window state that owns `list`; detaches on destruction.
    ListModel(views::TableModel& list, views::ObserverList& observers, Source source,
              QObject* parent = nullptr);
    ~ListModel() override;

    views::TableModel& List() const { return list_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Replays every change queued so far. Runs by itself from the event loop; tests call it to
    // settle the model without spinning the loop.
    void Flush();
    // True while Flush replays: selection moves the views make then follow the core, they are
    // not user choices.
    bool IsReplaying() const { return replaying_; }

  signals:
    // The core's selected row changed (-1: none); the view binding follows it.
    void CoreSelectionChanged(int row);

  private:
    struct Change {
        enum class Kind { Append, Update, Remove, Clear, Select };
        Kind kind;
        std::size_t first = 0;
        std::size_t count = 0;  // Append, Update: rows [first, first + count)
        // Mirror: the rows [first, first + count) as they were right after the change.
        std::vector<views::Cells> rows;
    };

    void RowsAppended(const views::TableModel& list, std::size_t first, std::size_t count) override;
    void CellChanged(const views::TableModel& list, std::size_t row, std::size_t column) override;
    void RowRemoved(const views::TableModel& list, std::size_t row) override;
    void ListCleared(const views::TableModel& list) override;
    void SelectionChanged(const views::TableModel& list, std::optional<std::size_t> row) override;

    friend void BindListView(QTableView* view, ListModel* model,
                             QConcatenateTablesProxyModel* shownIn);

    void Queue(Change change);
    void EmitChanged(std::size_t first, std::size_t count);
    // Reads rows [first, first + count) from the core (mirror lists).
    std::vector<views::Cells> ReadRows(std::size_t first, std::size_t count) const;
    // The core's row for a row of this model; none for a row the views were never told of.
    std::optional<std::size_t> CoreRow(int row) const;

    views::TableModel& list_;
    views::ObserverList& observers_;
    const Source source_;
    const int columns_;

    std::mutex mutex_;
    std::vector<Change> pending_;
    bool flushQueued_ = false;
    // The core's row count once every queued change is replayed. Appends the model already
    // counted when it attached (their notice can come just after) are recognised by it.
    std::size_t expected_ = 0;

    // GUI thread only: the row count the views have been told of, and the mirrored rows.
    std::size_t shown_ = 0;
    std::vector<views::Cells> mirror_;
    bool replaying_ = false;
};

// Puts `model` into `view`, applies the list's column widths (a width of 0 hides the column from
// the user) and keeps the view's selected row and the core's selected row the same. With
// `shownIn`, the view shows that concatenation, of which `model` is one part; a row of another
// part selects nothing in the core.
void BindListView(QTableView* view, ListModel* model,
                  QConcatenateTablesProxyModel* shownIn = nullptr);

}  // namespace wxp::gui
