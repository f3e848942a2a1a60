#pragma once
// The friends who opted out of the friend broadcasts, as the window shows them: a count that
// follows the list, and "退订名单", the list with a way to take one friend back.

#include <QDialog>
#include <QObject>
#include <vector>

#include "marketing/opt_out.h"

class QPushButton;
class QTableWidget;

namespace wxp::gui {

class Dialogs;

// Hands the list's changes, which come on whichever thread made them (a worker answering the
// opt-out message, a reload after login), to the window's thread as CountChanged.
class OptOutWatch final : public QObject, public marketing::OptOutListener {
    Q_OBJECT
  public:
    OptOutWatch(marketing::OptOutList& list, QObject* parent = nullptr);
    ~OptOutWatch() override;

    marketing::OptOutList& List() const { return list_; }

    // Any thread.
    void OnOptOutsChanged(std::size_t count) override;

  signals:
    void CountChanged(int count);

  private:
    marketing::OptOutList& list_;
};

// "已退订 3 人": the caption of the friend page's opt-out button.
QString OptOutCountText(std::size_t count);

// "退订名单": name, remark and time of each opted-out friend; "恢复接收" takes the selected one
// back into the friend broadcasts after a confirmation. Follows the list while open.
class OptOutDialog final : public QDialog {
    Q_OBJECT
  public:
    OptOutDialog(OptOutWatch& watch, Dialogs& dialogs, QWidget* parent = nullptr);

    // Shows the list as it is now.
    void Refill();

  private:
    void TakeBackSelected();

    marketing::OptOutList& list_;
    Dialogs& dialogs_;
    std::vector<marketing::OptOutRecord> shown_;
    QTableWidget* table_ = nullptr;
    QPushButton* takeBack_ = nullptr;
};

}  // namespace wxp::gui
