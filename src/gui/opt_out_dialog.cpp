/*
 * Keeps the friend page's opt-out count and the "退订名单" dialog in step with the opt-out list.
 * OptOutWatch attaches itself to the list's events when built and detaches when destroyed, and
 * turns each change it hears, on whatever thread, into a CountChanged emitted on its own thread.
 * The dialog connects that signal to Refill, which copies the list's records into shown_ and
 * rebuilds the table from the copy, so a table row always indexes shown_. Taking a friend back
 * asks for confirmation, removes by name and remark, and refills.
 */
#include "gui/opt_out_dialog.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "gui/dialogs.h"
#include "gui/main_window_layout.h"

namespace wxp::gui {

namespace {

QString TimeText(std::int64_t timeMs) {
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(timeMs);
    // A time the store holds that no calendar reads is shown as unknown, not as 1970.
    if (!time.isValid() || timeMs <= 0) return QStringLiteral("—");
    // Local time to the minute; seconds are dropped.
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

}  // namespace

OptOutWatch::OptOutWatch(marketing::OptOutList& list, QObject* parent)
    : QObject(parent), list_(list) {
    list_.Events().Attach(*this);
}

OptOutWatch::~OptOutWatch() {
    // Waits for a change in flight; what it queued dies with this object.
    list_.Events().Detach(*this);
}

void OptOutWatch::OnOptOutsChanged(std::size_t count) {
    // The signal carries an int, so a count above INT32_MAX is shown as INT32_MAX.
    const int shown = static_cast<int>(std::min<std::size_t>(count, INT32_MAX));
    // Posted with this object as its context, so the emit and every slot on CountChanged run on
    // the thread this object lives on, not on the thread that changed the list.
    QMetaObject::invokeMethod(
        this, [this, shown] { emit CountChanged(shown); }, Qt::QueuedConnection);
}

QString OptOutCountText(std::size_t count) {
    return QStringLiteral("已退订 %1 人").arg(count);
}

OptOutDialog::OptOutDialog(OptOutWatch& watch, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), list_(watch.List()), dialogs_(dialogs) {
    setObjectName(QStringLiteral("退订名单"));
    setWindowTitle(QStringLiteral("退订名单"));
    resize(420, 320);

    auto* note = new QLabel(
        QStringLiteral("这些好友回复了退订关键词，群发好友不再发给他们；自动回复照常。"), this);
    note->setWordWrap(true);

    table_ = new QTableWidget(0, 3, this);
    table_->setObjectName(QStringLiteral("退订名单列表"));
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("昵称"), QStringLiteral("备注"), QStringLiteral("退订时间")});
    ConfigureReportList(table_);
    // The time column takes whatever width the name and remark columns leave.
    table_->horizontalHeader()->setStretchLastSection(true);

    takeBack_ = new QPushButton(QStringLiteral("恢复接收"), this);
    takeBack_->setObjectName(QStringLiteral("恢复接收"));
    // Off until a row is selected; Refill turns it off again because it clears the selection.
    takeBack_->setEnabled(false);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("关闭"));
    buttons->addButton(takeBack_, QDialogButtonBox::ActionRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(takeBack_, &QPushButton::clicked, this, &OptOutDialog::TakeBackSelected);
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { takeBack_->setEnabled(table_->selectionModel()->hasSelection()); });
    // Each change to the list, from any thread, rebuilds the table while the dialog exists.
    connect(&watch, &OptOutWatch::CountChanged, this, &OptOutDialog::Refill);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addWidget(table_);
    layout->addWidget(buttons);
    Refill();
}

void OptOutDialog::Refill() {
    // A copy: a row picked now still names the same record when TakeBackSelected reads it, even if
    // the list has changed since.
    shown_ = list_.Records();
    // Cleared before the row count changes, so no selection survives onto a row that now holds
    // another record.
    table_->clearSelection();
    table_->setRowCount(static_cast<int>(shown_.size()));
    for (int row = 0; row < table_->rowCount(); ++row) {
        const marketing::OptOutRecord& record = shown_[static_cast<std::size_t>(row)];
        table_->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(record.name)));
        table_->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(record.remarkName)));
        table_->setItem(row, 2, new QTableWidgetItem(TimeText(record.timeMs)));
    }
    takeBack_->setEnabled(false);
}

void OptOutDialog::TakeBackSelected() {
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    // Only the first selected row is taken back.
    const auto row = static_cast<std::size_t>(rows.front().row());
    if (row >= shown_.size()) return;
    // Copied, so that name and remark stay valid for the removal even if shown_ is replaced before
    // it.
    const marketing::OptOutRecord record = shown_[row];
    // A friend named 小王 with remark 客户A reads "小王（客户A）"; with no remark, just "小王".
    const QString who = record.remarkName.empty()
                            ? QString::fromStdString(record.name)
                            : QStringLiteral("%1（%2）")
                                  .arg(QString::fromStdString(record.name),
                                       QString::fromStdString(record.remarkName));
    if (!dialogs_.Confirm(this, QStringLiteral("%1 曾回复退订。确定恢复向他群发消息吗？").arg(who)))
        return;
    // Gone already (taken back elsewhere meanwhile): the list is shown as it is.
    if (!list_.Remove(record.name, record.remarkName))
        dialogs_.Inform(this, QStringLiteral("%1 已不在退订名单中").arg(who));
    // Refilled whether or not the removal found the record.
    Refill();
}

}  // namespace wxp::gui
