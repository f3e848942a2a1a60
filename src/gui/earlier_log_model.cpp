/*
 * Builds the event log's table from two sources. EarlierLogModel holds the rows an earlier run
 * kept, worded once when Show adds them, and answers with greyed text, a tooltip carrying the kept
 * date, and a status colour of its own for rows left unanswered. EventLogRows concatenates it
 * above the live model and appends a time column. It stamps each live row with the current second
 * when the live model announces the insertion, and keeps those stamps aligned with the live rows
 * through removals and resets. Earlier rows take their time from EarlierLogModel::TimeMs, and
 * their columns and headers come from the live model, so both sources line up.
 */
#include "gui/earlier_log_model.h"

#include <QColor>
#include <QConcatenateTablesProxyModel>
#include <QDateTime>
#include <iterator>

#include "views/inbox_text.h"

namespace wxp::gui {

namespace {

// Greyed, as disabled text is: readable, but plainly not this run's.
const QColor kEarlierText(0x80, 0x80, 0x80);
// The status of a row left unanswered: it asks for a look, as a warning does.
const QColor kUnansweredText(0xB0, 0x50, 0x00);

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Maps a column to the matching text of the row. A column outside the six known ones gets a
// reference to an empty static string, so the returned reference stays valid and the cell shows
// empty.
const std::string& Cell(const views::EventLogRow& row, int column) {
    static const std::string kNone;
    switch (column) {
        case views::EventLogRow::kName:
            return row.name;
        case views::EventLogRow::kKind:
            return row.kind;
        case views::EventLogRow::kContent:
            return row.content;
        case views::EventLogRow::kAction:
            return row.action;
        case views::EventLogRow::kDetail:
            return row.detail;
        case views::EventLogRow::kStatus:
            return row.status;
        default:
            return kNone;
    }
}

}  // namespace

EarlierLogModel::EarlierLogModel(const QAbstractItemModel& live, QObject* parent)
    : QAbstractTableModel(parent), live_(live) {}

// New rows go in front: they are built in a fresh vector and the rows shown so far are moved after
// them, so each call's batch lands above the previous one. Example: 3 rows shown and 2 new events
// give beginInsertRows(0, 1), and rows_ becomes new0, new1, old0, old1, old2. Empty input returns
// early because an insertion of rows 0..-1 is not a valid range.
void EarlierLogModel::Show(const std::vector<domain::KeptEvent>& events) {
    if (events.empty()) return;
    std::vector<Row> rows;
    rows.reserve(events.size() + rows_.size());
    for (const domain::KeptEvent& event : events)
        rows.push_back({event.timeMs, views::EarlierRowOf(event), views::EndedUnanswered(event)});
    beginInsertRows({}, 0, static_cast<int>(events.size()) - 1);
    rows.insert(rows.end(), std::make_move_iterator(rows_.begin()),
                std::make_move_iterator(rows_.end()));
    rows_ = std::move(rows);
    endInsertRows();
}

int EarlierLogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int EarlierLogModel::columnCount(const QModelIndex& parent) const {
    // Taken from the live model so both sources have the same width; the concatenation only shows
    // the columns every source has.
    return parent.isValid() ? 0 : live_.columnCount();
}

QVariant EarlierLogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Row& event = rows_[static_cast<std::size_t>(index.row())];
    // The stored text is read as UTF-8.
    QString text = QString::fromStdString(Cell(event.cells, index.column()));
    // A NUL would end the text in the view; it shows as U+2400, as in the live rows.
    text.replace(QChar(u'\0'), QChar(u'\u2400'));
    switch (role) {
        case Qt::DisplayRole:
            return text;
        // The cell's text, then a line with the kept date and time in local time, then for an
        // unanswered row one more line explaining it.
        case Qt::ToolTipRole: {
            QString tip = text + QStringLiteral("\n（之前的记录，")
                                     .append(QDateTime::fromMSecsSinceEpoch(event.timeMs)
                                                 .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                                     .append(QStringLiteral("）"));
            if (event.endedUnanswered) tip += QChar(u'\n') + FromUtf8(views::kClosedUnansweredTip);
            return tip;
        }
        // Only the status cell of an unanswered row takes the warning colour; every other cell of
        // an earlier row is grey.
        case Qt::ForegroundRole:
            return event.endedUnanswered && index.column() == views::EventLogRow::kStatus
                       ? kUnansweredText
                       : kEarlierText;
        default:
            return {};
    }
}

Qt::ItemFlags EarlierLogModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Rows can be selected but never edited.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// The live model's captions, so the earlier rows sit under the same headers.
QVariant EarlierLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    return live_.headerData(section, orientation, role);
}

// An out-of-range row gives 0, which EventTimeText and the proxy's tooltip treat as no time and
// show empty.
std::int64_t EarlierLogModel::TimeMs(int row) const {
    if (row < 0 || row >= rowCount()) return 0;
    return rows_[static_cast<std::size_t>(row)].timeMs;
}

namespace {

std::int64_t MsOf(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

}  // namespace

// Non-positive times give empty text. Calendar dates are compared in local time, year included: an
// event at 09:30:15 today shows "09:30:15", one on 4 December at 21:05 seen another day shows
// "12-04 21:05".
QString EventTimeText(std::int64_t timeMs, std::int64_t nowMs) {
    if (timeMs <= 0) return {};
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(timeMs);
    const bool today = time.date() == QDateTime::fromMSecsSinceEpoch(nowMs).date();
    return time.toString(today ? QStringLiteral("HH:mm:ss") : QStringLiteral("MM-dd HH:mm"));
}

EventLogRows::EventLogRows(EarlierLogModel* earlier, QAbstractItemModel* live, Clock& clock,
                           QObject* parent)
    : QConcatenateTablesProxyModel(parent), earlier_(earlier), clock_(clock) {
    // Earlier first, so its rows come before the live ones in the proxy's row order.
    addSourceModel(earlier);
    addSourceModel(live);
    // Stamped before the rows are shown; the view asks for their data only once they are in.
    connect(live, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) {
                // Whole seconds, so a uint32 holds them. Example: live rows 5..7 announced give
                // three equal stamps inserted at position 5; `first` is clamped so an insertion
                // beyond the stamped rows appends.
                const auto now = static_cast<std::uint32_t>(MsOf(clock_.Now()) / 1000);
                const auto at = liveSeconds_.begin() +
                                std::min<std::ptrdiff_t>(first, std::ssize(liveSeconds_));
                liveSeconds_.insert(at, static_cast<std::size_t>(last - first + 1), now);
            });
    connect(live, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                // Both ends are clamped to the stamps held, so removing live rows that were never
                // stamped erases no more than exists.
                const auto size = std::ssize(liveSeconds_);
                const auto from = std::min<std::ptrdiff_t>(first, size);
                const auto to = std::min<std::ptrdiff_t>(last + 1, size);
                liveSeconds_.erase(liveSeconds_.begin() + from, liveSeconds_.begin() + to);
            });
    // After a reset every stamp is dropped; rows then present have none and show an empty time.
    connect(live, &QAbstractItemModel::modelReset, this, [this] { liveSeconds_.clear(); });
}

// The base class's count, i.e. the first index past the sources' columns: with 6 source columns
// the time column is 6.
int EventLogRows::TimeColumn() const {
    return QConcatenateTablesProxyModel::columnCount();
}

int EventLogRows::columnCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    const int own = QConcatenateTablesProxyModel::columnCount(parent);
    // One more only when the sources have columns, so an empty proxy claims no lone time column.
    return own > 0 ? own + 1 : 0;
}

// The base class rejects a column past its own count, so time-column indexes are made here, with
// no internal pointer; data and flags recognise them by column alone.
QModelIndex EventLogRows::index(int row, int column, const QModelIndex& parent) const {
    if (column == TimeColumn() && !parent.isValid() && row >= 0 && row < rowCount())
        return createIndex(row, column);
    return QConcatenateTablesProxyModel::index(row, column, parent);
}

std::int64_t EventLogRows::RowTimeMs(int row) const {
    const int earlierRows = earlier_->rowCount();
    // Earlier rows come first, so any row below their count is an earlier one.
    if (row < earlierRows) return earlier_->TimeMs(row);
    const auto live = static_cast<std::size_t>(row - earlierRows);
    // Live stamps are seconds and become milliseconds; a live row without a stamp gives 0.
    return live < liveSeconds_.size() ? std::int64_t{liveSeconds_[live]} * 1000 : 0;
}

QVariant EventLogRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() != TimeColumn())
        return QConcatenateTablesProxyModel::data(index, role);
    switch (role) {
        case Qt::DisplayRole:
            // Relative to the clock's present, so the same stamp reads as a time today and as a
            // date with time afterwards.
            return EventTimeText(RowTimeMs(index.row()), MsOf(clock_.Now()));
        case Qt::ToolTipRole: {
            const std::int64_t ms = RowTimeMs(index.row());
            if (ms <= 0) return {};
            return QDateTime::fromMSecsSinceEpoch(ms).toString(
                QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        }
        case Qt::ForegroundRole:
            // Greyed with the rest of its row when the row is an earlier run's.
            return QConcatenateTablesProxyModel::data(
                QConcatenateTablesProxyModel::index(index.row(), 0), role);
        default:
            return {};
    }
}

// The time cell borrows the flags of its row's first cell, so it is selected and enabled the same
// way as the rest of the row.
Qt::ItemFlags EventLogRows::flags(const QModelIndex& index) const {
    if (index.isValid() && index.column() == TimeColumn())
        return QConcatenateTablesProxyModel::flags(
            QConcatenateTablesProxyModel::index(index.row(), 0));
    return QConcatenateTablesProxyModel::flags(index);
}

QVariant EventLogRows::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only the horizontal display caption is given; other roles of the time column are empty.
    if (orientation == Qt::Horizontal && section == TimeColumn())
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("时间")) : QVariant();
    return QConcatenateTablesProxyModel::headerData(section, orientation, role);
}

}  // namespace wxp::gui
