/*
 * Shows the domain's flow list as a four-column table. Each cell's text comes from
 * views::FlowText, applied to the flow that ShownAt finds for the row. Headers are fixed titles,
 * and BindFlowView attaches the model to a table view and applies kWidths in column order.
 */
#include "gui/flow_list_model.h"

#include <QTableView>

#include "views/flow_text.h"

namespace wxp::gui {

namespace {

// One width per Column, in enum order: kTrigger 110, kKeywords 130, kAction 100, kValue 150.
// Sizing the array by kColumnCount ties it to the enum.
constexpr int kWidths[FlowListModel::kColumnCount] = {110, 130, 100, 150};

}  // namespace

FlowListModel::FlowListModel(domain::FlowList& list, QObject* parent)
    : DomainListModel(list, parent) {}

int FlowListModel::columnCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has columns, so no item ever has children.
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant FlowListModel::data(const QModelIndex& index, int role) const {
    const domain::Flow* flow = ShownAt(index);
    // Tooltips repeat the displayed text; a row with no flow yields an empty QVariant for every
    // role.
    if (flow == nullptr || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
    // All four cells are formatted on every call, though only the one for index.column() is
    // returned.
    const views::FlowCells cells = views::FlowText(*flow);
    switch (index.column()) {
        case kTrigger:
            return QString::fromStdString(cells.trigger);
        case kKeywords:
            return QString::fromStdString(cells.keywords);
        case kAction:
            return QString::fromStdString(cells.action);
        case kValue:
            return QString::fromStdString(cells.value);
        default:
            return {};
    }
}

Qt::ItemFlags FlowListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QVariant FlowListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const QString titles[kColumnCount] = {
        QStringLiteral("收到消息类型"), QStringLiteral("收到消息内容"),
        QStringLiteral("回复操作类型"), QStringLiteral("回复操作内容")};
    // Vertical headers and out-of-range sections get nothing, so titles is never indexed outside
    // its bounds.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= kColumnCount)
        return {};
    return titles[section];
}

std::optional<domain::Flow> FlowListModel::FlowAt(int row) const {
    const domain::Flow* flow = ShownAt(index(row, 0));
    if (flow == nullptr) return std::nullopt;
    // Returns a copy of the flow, which stays as it is whatever later happens to the list.
    return *flow;
}

void BindFlowView(QTableView* view, FlowListModel* model) {
    view->setModel(model);
    for (int i = 0; i < FlowListModel::kColumnCount; ++i) view->setColumnWidth(i, kWidths[i]);
}

}  // namespace wxp::gui
