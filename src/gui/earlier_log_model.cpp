#include "gui/earlier_log_model.h"

#include <QColor>
#include <QConcatenateTablesProxyModel>
#include <QDateTime>
#include <iterator>

#include "state/inbox_text.h"

namespace wxp::gui {

namespace {

// Greyed, as disabled text is: readable, but plainly not this run's.
const QColor kEarlierText(0x80, 0x80, 0x80);

const std::string& Cell(const state::EventLogRow& row, int column) {
    static const std::string kNone;
    switch (column) {
        case state::EventLogRow::kName:
            return row.name;
        case state::EventLogRow::kKind:
            return row.kind;
        case state::EventLogRow::kContent:
            return row.content;
        case state::EventLogRow::kAction:
            return row.action;
        case state::EventLogRow::kDetail:
            return row.detail;
        case state::EventLogRow::kStatus:
            return row.status;
        default:
            return kNone;
    }
}

}  // namespace

EarlierLogModel::EarlierLogModel(const QAbstractItemModel& live, QObject* parent)
    : QAbstractTableModel(parent), live_(live) {}

void EarlierLogModel::Show(const std::vector<domain::KeptEvent>& events) {
    if (events.empty()) return;
    std::vector<Row> rows;
    rows.reserve(events.size() + rows_.size());
    for (const domain::KeptEvent& event : events)
        rows.push_back({event.timeMs, state::RowOf(event)});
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
    return parent.isValid() ? 0 : live_.columnCount();
}

QVariant EarlierLogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Row& event = rows_[static_cast<std::size_t>(index.row())];
    QString text = QString::fromStdString(Cell(event.cells, index.column()));
    // A NUL would end the text in the view; it shows as U+2400, as in the live rows.
    text.replace(QChar(u'\0'), QChar(u'\u2400'));
    switch (role) {
        case Qt::DisplayRole:
            return text;
        case Qt::ToolTipRole:
            return text + QStringLiteral("\n（之前的记录，")
                              .append(QDateTime::fromMSecsSinceEpoch(event.timeMs)
                                          .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                              .append(QStringLiteral("）"));
        case Qt::ForegroundRole:
            return kEarlierText;
        default:
            return {};
    }
}

Qt::ItemFlags EarlierLogModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QVariant EarlierLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    return live_.headerData(section, orientation, role);
}

QConcatenateTablesProxyModel* EarlierThenLive(EarlierLogModel* earlier, QAbstractItemModel* live,
                                              QObject* parent) {
    auto* both = new QConcatenateTablesProxyModel(parent);
    both->addSourceModel(earlier);
    both->addSourceModel(live);
    return both;
}

}  // namespace wxp::gui
