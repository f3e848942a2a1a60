/*
 * Shows a content list in a Qt table. DomainListModel replays the list's changes on the GUI
 * thread, and this class supplies the two columns, their titles and flags that make rows
 * selectable but not editable or checkable. Ordinals come from the row position, not from the
 * content, so RowsShifted repaints them when rows move.
 */
#include "gui/content_list_model.h"

#include <QTableView>

#include "views/flow_text.h"

namespace wxp::gui {

namespace {

constexpr int kWidths[ContentListModel::kColumnCount] = {50, 180};

}  // namespace

ContentListModel::ContentListModel(domain::ContentList& list, QObject* parent)
    : DomainListModel(list, parent) {}

int ContentListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant ContentListModel::data(const QModelIndex& index, int role) const {
    const domain::Content* content = ShownAt(index);
    // Display and tooltip give the same text. Any other role, or an index with no shown content,
    // gives an empty value.
    if (content == nullptr || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
    switch (index.column()) {
        case kOrdinal:
            // Counted from 1, as the list has always numbered them.
            return QString::number(index.row() + 1);
        case kContent:
            return QString::fromStdString(views::ContentText(*content));
        default:
            return {};
    }
}

Qt::ItemFlags ContentListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QVariant ContentListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const QString titles[kColumnCount] = {QStringLiteral("序号"),
                                                 QStringLiteral("发送的内容")};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= kColumnCount)
        return {};
    return titles[section];
}

// Each row from `first` on shows a number derived from its position, so all of them are repainted.
// With 5 rows and first 2, that is rows 2 to 4. When `first` lies past the last row, nothing is
// emitted.
void ContentListModel::RowsShifted(int first) {
    const int last = rowCount() - 1;
    if (first <= last) emit dataChanged(index(first, kOrdinal), index(last, kOrdinal));
}

void BindContentView(QTableView* view, ContentListModel* model) {
    view->setModel(model);
    for (int i = 0; i < ContentListModel::kColumnCount; ++i) view->setColumnWidth(i, kWidths[i]);
}

}  // namespace wxp::gui
