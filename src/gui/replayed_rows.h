#pragma once
// What the window's list models over the domain's lists share: a list changes on any thread, its
// listener queues each change with the rows it put in place, and the model replays the changes
// on its own thread, in order, as Qt's row signals. A view row therefore always shows the row
// the model told the view of, even while a removal is still on its way.

#include <QAbstractTableModel>
#include <QMetaObject>
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

#include "domain/list_edits.h"

namespace wxp::gui {

template <typename Row>
struct RowChange {
    enum class Kind { Insert, Update, Remove, Move, Reset };
    Kind kind = Kind::Reset;
    std::size_t first = 0;
    // Move: where the row at `first` goes, counted in the list after the move.
    std::size_t to = 0;
    // Insert, Update: the rows from `first` on as they were right after the change; Reset: every
    // row.
    std::vector<Row> rows;
};

// The model keeps its rows here; a subclass supplies the columns and hears its list.
template <typename Row>
class ReplayedRows : public QAbstractTableModel {
  public:
    using Change = RowChange<Row>;

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(shown_.size());
    }

    // Replays every change queued so far. Runs by itself from the event loop; tests call it to
    // settle the model without spinning the loop.
    void Flush() {
        std::vector<Change> changes;
        {
            std::lock_guard lock(mutex_);
            changes.swap(pending_);
            flushQueued_ = false;
        }
        for (Change& change : changes) Replay(change);
    }

  protected:
    explicit ReplayedRows(QObject* parent) : QAbstractTableModel(parent) {}

    // Held by a listener around what it reads from its list and queues.
    std::unique_lock<std::mutex> Lock() { return std::unique_lock(mutex_); }
    // With Lock() held, while the model is made: the rows as read, nothing queued before the
    // read (it saw those changes).
    void Start(std::vector<Row> rows) {
        pending_.clear();
        shown_ = std::move(rows);
    }
    // With Lock() held.
    void Queue(Change change) {
        using Kind = typename Change::Kind;
        // Nothing queued before a reset can matter any more.
        if (change.kind == Kind::Reset) pending_.clear();
        // Rows added one after another (a contact list filling up) become one insertion.
        if (change.kind == Kind::Insert && !pending_.empty() &&
            pending_.back().kind == Kind::Insert &&
            pending_.back().first + pending_.back().rows.size() == change.first) {
            std::vector<Row>& rows = pending_.back().rows;
            std::move(change.rows.begin(), change.rows.end(), std::back_inserter(rows));
            return;
        }
        pending_.push_back(std::move(change));
        if (!flushQueued_) {
            flushQueued_ = true;
            QMetaObject::invokeMethod(
                this, [this] { Flush(); }, Qt::QueuedConnection);
        }
    }

    // The model's thread only: the rows the views have been told of.
    const std::vector<Row>& Shown() const { return shown_; }
    const Row* ShownAt(const QModelIndex& index) const {
        if (!index.isValid() || index.parent().isValid() ||
            static_cast<std::size_t>(index.row()) >= shown_.size())
            return nullptr;
        return &shown_[static_cast<std::size_t>(index.row())];
    }

    // Rows from `first` on stand at other places now (rows were put in, taken out or moved): a
    // model whose cells show a row's place says they changed.
    virtual void RowsShifted(int /*first*/) {}

  private:
    void Replay(Change& change) {
        using Kind = typename Change::Kind;
        const std::size_t size = shown_.size();
        switch (change.kind) {
            case Kind::Insert: {
                if (change.rows.empty()) break;
                const std::size_t at = std::min(change.first, size);
                const int first = static_cast<int>(at);
                beginInsertRows({}, first, first + static_cast<int>(change.rows.size()) - 1);
                shown_.insert(shown_.begin() + first, std::make_move_iterator(change.rows.begin()),
                              std::make_move_iterator(change.rows.end()));
                endInsertRows();
                RowsShifted(first);
                break;
            }
            case Kind::Update: {
                const std::size_t end = std::min(change.first + change.rows.size(), size);
                if (change.first >= end) break;
                for (std::size_t i = change.first; i < end; ++i)
                    shown_[i] = std::move(change.rows[i - change.first]);
                emit dataChanged(index(static_cast<int>(change.first), 0),
                                 index(static_cast<int>(end) - 1, columnCount() - 1));
                break;
            }
            case Kind::Remove: {
                if (change.first >= size) break;
                const int row = static_cast<int>(change.first);
                beginRemoveRows({}, row, row);
                shown_.erase(shown_.begin() + row);
                endRemoveRows();
                RowsShifted(row);
                break;
            }
            case Kind::Move: {
                if (change.first >= size || change.to >= size || change.first == change.to) break;
                const int from = static_cast<int>(change.first);
                const int to = static_cast<int>(change.to);
                // Qt counts the destination in the list before the move.
                if (!beginMoveRows({}, from, from, {}, to > from ? to + 1 : to)) break;
                domain::MoveItem(shown_, change.first, change.to);
                endMoveRows();
                RowsShifted(std::min(from, to));
                break;
            }
            case Kind::Reset:
                beginResetModel();
                shown_ = std::move(change.rows);
                endResetModel();
                break;
        }
    }

    std::mutex mutex_;
    std::vector<Change> pending_;
    bool flushQueued_ = false;
    std::vector<Row> shown_;
};

// A model over one of the domain's edited lists (the flows, a broadcast's contents): each
// change is queued with the item it put in place, read from the list's snapshot right after the
// change.
template <typename List, typename Row>
class DomainListModel : public ReplayedRows<Row>, private domain::ListListener<List> {
    using Change = RowChange<Row>;
    using Kind = typename Change::Kind;

  public:
    ~DomainListModel() override { list_.Listeners().Detach(*this); }

  protected:
    DomainListModel(List& list, QObject* parent) : ReplayedRows<Row>(parent), list_(list) {
        // Attached before the read, and without holding the model's lock (a notifier holds the
        // listeners' lock while it takes the model's). At most one change can be read here and
        // heard after: the first heard, if the list was then as read.
        list_.Listeners().Attach(*this);
        auto lock = this->Lock();
        read_ = list_.All();
        this->Start(*read_);
    }

    List& list_;

  private:
    void OnInserted(const List&, std::size_t index) override { Hear(Kind::Insert, index); }
    void OnReplaced(const List&, std::size_t index) override { Hear(Kind::Update, index); }
    void OnRemoved(const List&, std::size_t index) override { Hear(Kind::Remove, index); }
    void OnMoved(const List&, std::size_t from, std::size_t to) override {
        Hear(Kind::Move, from, to);
    }
    void OnReset(const List&) override { Hear(Kind::Reset, 0); }

    void Hear(Kind kind, std::size_t first, std::size_t to = 0) {
        auto lock = this->Lock();
        // The list cannot change again before this returns: it is as this change left it.
        const typename List::Snapshot now = list_.All();
        if (read_) {
            const bool seen = now == read_;
            read_.reset();
            if (seen) return;
        }
        Change change{kind, first, to, {}};
        if (kind == Kind::Reset) {
            change.rows = *now;
        } else if ((kind == Kind::Insert || kind == Kind::Update) && first < now->size()) {
            change.rows = {(*now)[first]};
        }
        this->Queue(std::move(change));
    }

    // The list as the model read it, until the first change is heard.
    typename List::Snapshot read_;
};

}  // namespace wxp::gui
