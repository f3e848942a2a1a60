#pragma once
// The friend list and the group list of the window: a Qt model over one of the domain's contact
// lists, with the ordinal, the name and the hidden key columns the lists always had.

#include <QAbstractTableModel>
#include <QStringList>
#include <cstddef>
#include <mutex>
#include <vector>

#include "domain/contacts.h"

class QTableView;

namespace wxp::gui {

// Workers change the list from any thread; each notice is queued with the contacts as they were
// right after the change and replayed on the GUI thread in order, so a view row always shows,
// and a tick in it always reaches, the contact it showed when the user clicked, even while a
// removal is still on its way. Ticking a row's check box (column 0) ticks the contact.
class ContactListModel final : public QAbstractTableModel, private domain::ContactListener {
    Q_OBJECT
  public:
    enum Column { kOrdinal = 0, kName, kUserName, kHeadImage, kRemarkName, kColumnCount };

    // `nameTitle` heads the name column, `hiddenTitle` the columns the user never sees.
    ContactListModel(domain::ContactList& list, QString nameTitle, QString hiddenTitle,
                     QObject* parent = nullptr);
    ~ContactListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Replays every change queued so far. Runs by itself from the event loop; tests call it to
    // settle the model without spinning the loop.
    void Flush();

  private:
    struct Change {
        enum class Kind { Append, Update, Remove, Clear };
        Kind kind;
        std::size_t first = 0;
        // Append, Update: the contacts from `first` on as they were right after the change.
        std::vector<domain::ContactEntry> entries;
    };

    void OnAppended(const domain::ContactList& list, std::size_t first, std::size_t count) override;
    void OnCleared(const domain::ContactList& list) override;
    void OnRemoved(const domain::ContactList& list, std::size_t index) override;
    void OnTicksChanged(const domain::ContactList& list, std::size_t first,
                        std::size_t count) override;
    void Queue(Change change);

    domain::ContactList& list_;
    const QStringList titles_;

    std::mutex mutex_;
    std::vector<Change> pending_;
    bool flushQueued_ = false;
    // The list's count once every queued change is replayed: appends already read when the
    // model attached (their notice can come just after) are recognised by it.
    std::size_t expected_ = 0;

    // GUI thread only: what the views have been told of.
    std::vector<domain::ContactEntry> shown_;
};

// Puts `model` into `view` with the columns' widths; the key and the remark columns are hidden.
void BindContactView(QTableView* view, ContactListModel* model);

}  // namespace wxp::gui
