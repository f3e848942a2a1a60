#include "gui/contact_list_model.h"

#include <QTableView>
#include <algorithm>
#include <iterator>

namespace wxp::gui {

namespace {

// Pixels; 0 hides the column.
constexpr int kWidths[ContactListModel::kColumnCount] = {50, 200, 0, 0, 0};

// A name keeps every byte that arrived, a NUL included; a view would end the text there, so it
// is drawn as U+2400. Bytes that are not UTF-8 become U+FFFD on the way into QString.
QString DisplayText(const std::string& text) {
    QString shown = QString::fromStdString(text);
    shown.replace(QChar(u'\0'), QChar(u'\u2400'));
    return shown;
}

QString CellText(const domain::Contact& contact, int column) {
    switch (column) {
        case ContactListModel::kOrdinal:
            return QString::number(contact.ordinal);
        case ContactListModel::kName:
            return DisplayText(contact.name);
        case ContactListModel::kUserName:
            return DisplayText(contact.userName);
        case ContactListModel::kHeadImage:
            return DisplayText(contact.headImage);
        case ContactListModel::kRemarkName:
            return DisplayText(contact.remarkName);
        default:
            return {};
    }
}

}  // namespace

ContactListModel::ContactListModel(domain::ContactList& list, QString nameTitle,
                                   QString hiddenTitle, QObject* parent)
    : QAbstractTableModel(parent),
      list_(list),
      titles_{QStringLiteral("序号"), nameTitle, hiddenTitle, hiddenTitle, hiddenTitle} {
    // Attached before the read, and without holding mutex_ (a notifier holds the listeners'
    // lock while it takes mutex_): notices that get in before the read describe changes it
    // already sees and are dropped; appends counted by the read are recognised by expected_.
    list_.Listeners().Attach(*this);
    std::lock_guard lock(mutex_);
    pending_.clear();
    shown_ = list_.Entries(0, list_.Count());
    expected_ = shown_.size();
}

ContactListModel::~ContactListModel() {
    list_.Listeners().Detach(*this);
}

int ContactListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int ContactListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant ContactListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= shown_.size()) return {};
    const domain::ContactEntry& entry = shown_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return CellText(entry.contact, index.column());
        case Qt::CheckStateRole:
            if (index.column() != kOrdinal) return {};
            return entry.ticked ? Qt::Checked : Qt::Unchecked;
        default:
            return {};
    }
}

bool ContactListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::CheckStateRole || index.column() != kOrdinal ||
        static_cast<std::size_t>(index.row()) >= shown_.size())
        return false;
    // By the key: a removal may still be on its way here, and the row would name another.
    const auto at = list_.IndexOf(shown_[static_cast<std::size_t>(index.row())].contact.userName);
    if (!at) return false;
    // The view repaints when the list's notice of the tick comes back through Flush.
    return list_.SetTicked(*at, value.toInt() == Qt::Checked);
}

Qt::ItemFlags ContactListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == kOrdinal) flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant ContactListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= kColumnCount)
        return {};
    return titles_[section];
}

void ContactListModel::Queue(Change change) {
    // Called with mutex_ held.
    if (!pending_.empty() && change.kind == Change::Kind::Append &&
        pending_.back().kind == Change::Kind::Append) {
        Change& last = pending_.back();
        std::move(change.entries.begin(), change.entries.end(), std::back_inserter(last.entries));
        return;
    }
    pending_.push_back(std::move(change));
    if (!flushQueued_) {
        flushQueued_ = true;
        QMetaObject::invokeMethod(this, &ContactListModel::Flush, Qt::QueuedConnection);
    }
}

void ContactListModel::OnAppended(const domain::ContactList&, std::size_t first,
                                  std::size_t count) {
    std::lock_guard lock(mutex_);
    const std::size_t end = first + count;
    if (end <= expected_) return;  // already read when this model attached
    const std::size_t from = std::max(first, expected_);
    expected_ = end;
    // The list's writers wait for this notice, so the contacts read now are those it added.
    Queue({Change::Kind::Append, from, list_.Entries(from, end - from)});
}

void ContactListModel::OnTicksChanged(const domain::ContactList&, std::size_t first,
                                      std::size_t count) {
    std::lock_guard lock(mutex_);
    Queue({Change::Kind::Update, first, list_.Entries(first, count)});
}

void ContactListModel::OnRemoved(const domain::ContactList&, std::size_t index) {
    std::lock_guard lock(mutex_);
    if (expected_ > 0) --expected_;
    Queue({Change::Kind::Remove, index, {}});
}

void ContactListModel::OnCleared(const domain::ContactList&) {
    std::lock_guard lock(mutex_);
    expected_ = 0;
    // Nothing queued before a clear can matter any more.
    pending_.clear();
    Queue({Change::Kind::Clear, 0, {}});
}

void ContactListModel::Flush() {
    std::vector<Change> changes;
    {
        std::lock_guard lock(mutex_);
        changes.swap(pending_);
        flushQueued_ = false;
    }
    for (Change& change : changes) {
        switch (change.kind) {
            case Change::Kind::Append: {
                if (change.entries.empty()) break;
                const int first = static_cast<int>(shown_.size());
                beginInsertRows({}, first, first + static_cast<int>(change.entries.size()) - 1);
                std::move(change.entries.begin(), change.entries.end(), std::back_inserter(shown_));
                endInsertRows();
                break;
            }
            case Change::Kind::Update: {
                const std::size_t end =
                    std::min(change.first + change.entries.size(), shown_.size());
                if (change.first >= end) break;
                for (std::size_t i = change.first; i < end; ++i)
                    shown_[i] = std::move(change.entries[i - change.first]);
                emit dataChanged(index(static_cast<int>(change.first), 0),
                                 index(static_cast<int>(end) - 1, kColumnCount - 1));
                break;
            }
            case Change::Kind::Remove:
                if (change.first < shown_.size()) {
                    const int row = static_cast<int>(change.first);
                    beginRemoveRows({}, row, row);
                    shown_.erase(shown_.begin() + row);
                    endRemoveRows();
                }
                break;
            case Change::Kind::Clear:
                beginResetModel();
                shown_.clear();
                endResetModel();
                break;
        }
    }
}

void BindContactView(QTableView* view, ContactListModel* model) {
    view->setModel(model);
    for (int i = 0; i < ContactListModel::kColumnCount; ++i) {
        view->setColumnWidth(i, kWidths[i]);
        // A zero-width column holds data the user never sees; hidden, it cannot be dragged open.
        view->setColumnHidden(i, kWidths[i] == 0);
    }
}

}  // namespace wxp::gui
