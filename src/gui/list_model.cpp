/*
 * Bridges a core views::TableModel to Qt views. Observer callbacks, from any thread, lock mutex_,
 * adjust expected_ and queue a Change. Queue merges contiguous appends (and, for Live lists,
 * updates) and posts a single Flush to the GUI thread. Flush takes the whole queue and replays
 * each Change with Qt's begin/end signals, moving shown_ and, for Mirror lists, mirror_. data
 * reads from mirror_ or straight from the list, bounded by shown_. BindListView sets a table view
 * on the model and keeps the selection in step both ways, using a shared flag to skip echoes.
 */
#include "gui/list_model.h"

#include <QConcatenateTablesProxyModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <algorithm>
#include <iterator>

#include "views/table_model.h"

namespace wxp::gui {

namespace {

// A cell as a view shows it. Cells keep every byte of what arrived, a NUL included; a view
// would show nothing for it (or end the text there), so it is drawn as U+2400 instead. Bytes
// that are not UTF-8 become U+FFFD on the way into QString.
QString DisplayText(const std::string& cell) {
    QString text = QString::fromStdString(cell);
    text.replace(QChar(u'\0'), QChar(u'\u2400'));
    return text;
}

}  // namespace

ListModel::ListModel(views::TableModel& list, views::ObserverList& observers, Source source,
                     QObject* parent)
    : QAbstractTableModel(parent),
      list_(list),
      observers_(observers),
      source_(source),
      columns_(static_cast<int>(list.ColumnCount())) {
    // Attach before reading the list, and without holding mutex_: a notifier holds the
    // observer list's lock while it takes mutex_, so taking them the other way round could
    // deadlock. Notices that get in before the read below describe changes the read already
    // sees, so they are dropped; appends that come later and are already counted are
    // recognised by expected_.
    observers_.Attach(*this);
    std::lock_guard lock(mutex_);
    pending_.clear();
    // For Mirror lists, expected_ is then cut to the rows ReadRows really got, since a row removed
    // meanwhile ends the read early.
    expected_ = list_.RowCount();
    if (source_ == Source::Mirror) {
        mirror_ = ReadRows(0, expected_);
        expected_ = mirror_.size();
    }
    // The views start out told of every row read; no insert signals are needed while the model is
    // being constructed.
    shown_ = expected_;
}

// Stops at the first empty row, so the result can be shorter than count. Flush's mirror appends
// count rows.size(), not the announced count.
std::vector<views::Cells> ListModel::ReadRows(std::size_t first, std::size_t count) const {
    std::vector<views::Cells> rows;
    rows.reserve(count);
    for (std::size_t row = first; row < first + count; ++row) {
        views::Cells copy = list_.Row(row);
        if (copy.empty()) break;  // gone meanwhile (only while attaching)
        rows.push_back(std::move(copy));
    }
    return rows;
}

std::optional<std::size_t> ListModel::CoreRow(int row) const {
    // Model rows map one-to-one onto core rows. Only negative rows (such as the -1 modelRow gives
    // for another part's row) or rows at or past shown_ yield none.
    if (row < 0 || static_cast<std::size_t>(row) >= shown_) return std::nullopt;
    return static_cast<std::size_t>(row);
}

ListModel::~ListModel() {
    observers_.Detach(*this);
}

int ListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown_);
}

int ListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_;
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const auto row = static_cast<std::size_t>(index.row());
    const auto column = static_cast<std::size_t>(index.column());
    if (row >= shown_) return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    // Mirror reads the copy the views were told of. Live reads the core in place, relying on rows
    // below shown_ never moving.
    return DisplayText(source_ == Source::Mirror ? mirror_[row][column] : list_.Cell(row, column));
}

Qt::ItemFlags ListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= columns_)
        return {};
    // Titles are read from the list's column descriptions on every call.
    return QString::fromStdString(list_.Columns()[static_cast<std::size_t>(section)].title);
}

void ListModel::Queue(Change change) {
    // Called with mutex_ held.
    if (!pending_.empty()) {
        Change& last = pending_.back();
        // Contiguous appends merge. Pending [0,5) followed by [5,8) becomes first 0, count 8, with
        // the mirrored rows concatenated.
        if (change.kind == Change::Kind::Append && last.kind == Change::Kind::Append &&
            last.first + last.count == change.first) {
            last.count += change.count;
            std::move(change.rows.begin(), change.rows.end(), std::back_inserter(last.rows));
            return;
        }
        // Live updates merge into one covering range: rows 3 and 7 become first 3, count 5, which
        // also signals rows 4 to 6. Mirror updates stay separate because each carries its own row
        // copies.
        if (source_ == Source::Live && change.kind == Change::Kind::Update &&
            last.kind == Change::Kind::Update) {
            const std::size_t first = std::min(last.first, change.first);
            const std::size_t end = std::max(last.first + last.count, change.first + change.count);
            last.first = first;
            last.count = end - first;
            return;
        }
    }
    pending_.push_back(std::move(change));
    // One posted Flush per batch. Flush clears flushQueued_ under the lock before replaying, so a
    // notice that arrives during a replay posts the next one.
    if (!flushQueued_) {
        flushQueued_ = true;
        // A queued invocation runs Flush on this object's thread from its event loop, never inside
        // the notifier's call.
        QMetaObject::invokeMethod(this, &ListModel::Flush, Qt::QueuedConnection);
    }
}

void ListModel::RowsAppended(const views::TableModel& list, std::size_t first, std::size_t count) {
    // Notices about other lists sharing the observer list are ignored.
    if (&list != &list_) return;
    std::lock_guard lock(mutex_);
    const std::size_t end = first + count;
    if (end <= expected_) return;  // already counted when this model attached
    // Only the part not counted at attach is queued. With expected_ 10, a notice for first 8,
    // count 5 queues first 10, count 3 (rows 10 to 12).
    const std::size_t from = std::max(first, expected_);
    expected_ = end;
    // The list's writers wait for this notice, so the rows read now are exactly those the
    // change made.
    Change change{Change::Kind::Append, from, end - from, {}};
    if (source_ == Source::Mirror) change.rows = ReadRows(from, end - from);
    Queue(std::move(change));
}

void ListModel::CellChanged(const views::TableModel& list, std::size_t row, std::size_t) {
    if (&list != &list_) return;
    std::lock_guard lock(mutex_);
    // A cell change becomes a one-row update whatever the column; Mirror re-reads the whole row.
    Change change{Change::Kind::Update, row, 1, {}};
    if (source_ == Source::Mirror) change.rows = ReadRows(row, 1);
    Queue(std::move(change));
}

void ListModel::RowRemoved(const views::TableModel& list, std::size_t row) {
    if (&list != &list_) return;
    std::lock_guard lock(mutex_);
    // The guard keeps the unsigned count from wrapping when it is already 0.
    if (expected_ > 0) --expected_;
    // Only the row index travels; Flush skips it if the views never saw that row.
    Queue({Change::Kind::Remove, row, 1, {}});
}

void ListModel::ListCleared(const views::TableModel& list) {
    if (&list != &list_) return;
    std::lock_guard lock(mutex_);
    expected_ = 0;
    // Nothing queued before a clear can matter any more.
    pending_.clear();
    Queue({Change::Kind::Clear, 0, 0, {}});
}

void ListModel::SelectionChanged(const views::TableModel& list, std::optional<std::size_t> row) {
    if (&list != &list_) return;
    std::lock_guard lock(mutex_);
    // "No row" is encoded as count 0, which Flush turns into -1.
    Queue({Change::Kind::Select, row.value_or(0), row ? 1u : 0u, {}});
}

void ListModel::EmitChanged(std::size_t first, std::size_t count) {
    // Clamps to rows the views know. First 5, count 10 with shown_ 8 signals rows 5 to 7; a start
    // at or past shown_, or a zero count, signals nothing.
    if (first >= shown_ || count == 0) return;
    const std::size_t last = std::min(first + count, shown_) - 1;
    emit dataChanged(index(static_cast<int>(first), 0),
                     index(static_cast<int>(last), columns_ - 1));
}

void ListModel::Flush() {
    std::vector<Change> changes;
    {
        std::lock_guard lock(mutex_);
        // Swapping under the lock hands the whole batch over at once, so the replay below runs
        // without mutex_ and notifiers never wait on view updates.
        changes.swap(pending_);
        flushQueued_ = false;
    }
    const bool mirror = source_ == Source::Mirror;
    // Views reselect while rows are inserted, removed or reset; the flag lets the selection
    // handler tell those moves from user choices.
    replaying_ = true;
    for (Change& change : changes) {
        switch (change.kind) {
            case Change::Kind::Append: {
                // Mirror counts the rows actually read, which may be fewer than announced.
                const std::size_t count = mirror ? change.rows.size() : change.count;
                if (count == 0) break;
                // Appended rows are always placed after the rows already shown, in queue order.
                beginInsertRows({}, static_cast<int>(shown_), static_cast<int>(shown_ + count - 1));
                if (mirror)
                    std::move(change.rows.begin(), change.rows.end(), std::back_inserter(mirror_));
                shown_ += count;
                endInsertRows();
                break;
            }
            case Change::Kind::Update:
                if (mirror) {
                    // Copies for rows past mirror_'s end, removed meanwhile, are dropped.
                    for (std::size_t i = 0; i < change.rows.size(); ++i)
                        if (change.first + i < mirror_.size())
                            mirror_[change.first + i] = std::move(change.rows[i]);
                }
                EmitChanged(change.first, change.count);
                break;
            case Change::Kind::Remove:
                // A removal of a row the views were never told of is skipped.
                if (change.first < shown_) {
                    const int row = static_cast<int>(change.first);
                    beginRemoveRows({}, row, row);
                    if (mirror) mirror_.erase(mirror_.begin() + row);
                    --shown_;
                    endRemoveRows();
                }
                break;
            case Change::Kind::Clear:
                // A clear resets the whole model rather than removing rows one by one.
                beginResetModel();
                mirror_.clear();
                shown_ = 0;
                endResetModel();
                break;
            case Change::Kind::Select:
                emit CoreSelectionChanged(change.count ? static_cast<int>(change.first) : -1);
                break;
        }
    }
    replaying_ = false;
}

void BindListView(QTableView* view, ListModel* model, QConcatenateTablesProxyModel* shownIn) {
    if (shownIn != nullptr)
        view->setModel(shownIn);
    else
        view->setModel(model);
    // Widths are applied by column index, starting at the view's first column.
    const auto& columns = model->List().Columns();
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        const int width = columns[static_cast<std::size_t>(i)].width;
        view->setColumnWidth(i, width);
        // A zero-width column holds data the user never sees; hidden, it cannot be dragged open.
        view->setColumnHidden(i, width == 0);
    }

    // The model's row of a view row (-1: another part's), and the view row of a model row.
    const auto modelRow = [model, shownIn](const QModelIndex& shown) {
        if (shownIn == nullptr) return shown.row();
        const QModelIndex source = shownIn->mapToSource(shown);
        // Rows of other parts map to -1, which CoreRow turns into none, so selecting such a row
        // clears the core's selection.
        return source.model() == model ? source.row() : -1;
    };
    const auto viewIndex = [model, shownIn](int row) {
        const QModelIndex own = model->index(row, 0);
        return shownIn == nullptr ? own : shownIn->mapFromSource(own);
    };

    auto* selection = view->selectionModel();
    // Shared by both handlers so it outlives this function. It is set while the view is moved to
    // match the core, and the selection handler then ignores that move.
    auto following = std::make_shared<bool>(false);
    QObject::connect(selection, &QItemSelectionModel::selectionChanged, model,
                     [model, selection, following, modelRow] {
                         if (*following || model->IsReplaying()) return;
                         const QModelIndexList cells = selection->selectedIndexes();
                         std::optional<std::size_t> row;
                         // Only the first selected cell decides the row.
                         if (!cells.isEmpty()) row = model->CoreRow(modelRow(cells.first()));
                         model->List().SetSelectedRow(row);
                     });
    QObject::connect(model, &ListModel::CoreSelectionChanged, view,
                     [view, model, selection, following, modelRow, viewIndex](int row) {
                         const QModelIndexList cells = selection->selectedIndexes();
                         const int shown = cells.isEmpty() ? -1 : modelRow(cells.first());
                         // The view already shows the core's row, so nothing moves and no
                         // selection signal is raised.
                         if (shown == row) return;
                         *following = true;
                         // Both -1 and a row the views do not hold clear the selection.
                         if (row < 0 || row >= model->rowCount())
                             selection->clearSelection();
                         else
                             view->setCurrentIndex(viewIndex(row));
                         *following = false;
                     });
}

}  // namespace wxp::gui
