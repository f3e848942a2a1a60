#pragma once
// The friend list and the group list of the window: a Qt model over one of the domain's contact
// lists, with the ordinal, the name and the hidden key columns the lists always had.

#include <QStringList>
#include <cstddef>

#include "domain/contacts.h"
#include "gui/replayed_rows.h"

class QTableView;

namespace wxp::gui {

// Workers change the list from any thread; each notice is queued with the contacts as they were
// right after the change and replayed on the GUI thread in order (see ReplayedRows), so a view row
// always shows, and a tick in it always reaches, the contact it showed when the user clicked, even
// while a removal is still on its way. Ticking a row's check box (column 0) ticks the contact.
class ContactListModel final : public ReplayedRows<domain::ContactEntry>,
                               private domain::ContactListener {
    Q_OBJECT
  public:
    enum Column { kOrdinal = 0, kName, kUserName, kHeadImage, kRemarkName, kColumnCount };

    // `nameTitle` heads the name column, `hiddenTitle` the columns the user never sees.
    ContactListModel(domain::ContactList& list, QString nameTitle, QString hiddenTitle,
                     QObject* parent = nullptr);
    ~ContactListModel() override;

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

  private:
    void OnAppended(const domain::ContactList& list, std::size_t first, std::size_t count) override;
    void OnCleared(const domain::ContactList& list) override;
    void OnRemoved(const domain::ContactList& list, std::size_t index) override;
    void OnTicksChanged(const domain::ContactList& list, std::size_t first,
                        std::size_t count) override;

    domain::ContactList& list_;
    const QStringList titles_;

    // Under the model's lock: the list's count once every queued change is replayed. Appends
    // already read when the model attached (their notice can come just after) are recognised
    // by it.
    std::size_t expected_ = 0;
};

// Puts `model` into `view` with the columns' widths; the key and the remark columns are hidden.
void BindContactView(QTableView* view, ContactListModel* model);

}  // namespace wxp::gui
