#include "gui/contact_list_model.h"

#include <QTableView>
#include <algorithm>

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
    : ReplayedRows(parent),
      list_(list),
      titles_{QStringLiteral("序号"), nameTitle, hiddenTitle, hiddenTitle, hiddenTitle} {
    // Attached before the read, and without holding the model's lock (a notifier holds the
    // listeners' lock while it takes the model's): notices that get in before the read describe
    // changes it already sees and are dropped; appends counted by the read are recognised by
    // expected_.
    list_.Listeners().Attach(*this);
    auto lock = Lock();
    std::vector<domain::ContactEntry> entries = list_.Entries(0, list_.Count());
    expected_ = entries.size();
    Start(std::move(entries));
}

ContactListModel::~ContactListModel() {
    list_.Listeners().Detach(*this);
}

int ContactListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant ContactListModel::data(const QModelIndex& index, int role) const {
    const domain::ContactEntry* entry = ShownAt(index);
    if (entry == nullptr) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return CellText(entry->contact, index.column());
        case Qt::CheckStateRole:
            if (index.column() != kOrdinal) return {};
            return entry->ticked ? Qt::Checked : Qt::Unchecked;
        default:
            return {};
    }
}

bool ContactListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const domain::ContactEntry* entry = ShownAt(index);
    if (entry == nullptr || role != Qt::CheckStateRole || index.column() != kOrdinal) return false;
    // By the key: a removal may still be on its way here, and the row would name another.
    const auto at = list_.IndexOf(entry->contact.userName);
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

void ContactListModel::OnAppended(const domain::ContactList&, std::size_t first,
                                  std::size_t count) {
    auto lock = Lock();
    const std::size_t end = first + count;
    if (end <= expected_) return;  // already read when this model attached
    const std::size_t from = std::max(first, expected_);
    expected_ = end;
    // The list's writers wait for this notice, so the contacts read now are those it added.
    Queue({Change::Kind::Insert, from, 0, list_.Entries(from, end - from)});
}

void ContactListModel::OnTicksChanged(const domain::ContactList&, std::size_t first,
                                      std::size_t count) {
    auto lock = Lock();
    Queue({Change::Kind::Update, first, 0, list_.Entries(first, count)});
}

void ContactListModel::OnRemoved(const domain::ContactList&, std::size_t index) {
    auto lock = Lock();
    if (expected_ > 0) --expected_;
    Queue({Change::Kind::Remove, index, 0, {}});
}

void ContactListModel::OnCleared(const domain::ContactList&) {
    auto lock = Lock();
    expected_ = 0;
    Queue({Change::Kind::Reset, 0, 0, {}});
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
