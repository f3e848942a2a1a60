#pragma once

#include <QDialog>
#include <optional>
#include <string>

#include "domain/contacts.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace wxp::views {
class TableModel;
}

namespace wxp::gui {

class Dialogs;
class MarketingActions;

// The modal window that adds a marketing flow or changes the selected one, step by step: what
// arrived (a red packet or a message with keywords), what to do (reply or invite into groups),
// and the reply or the groups. Whether it adds or changes is fixed when it opens: with a row of
// the flow list selected it rewrites that row's record. Closing it refills the lists.
class FlowEditor final : public QDialog {
    Q_OBJECT
  public:
    enum class Mode { Add, Modify };

    FlowEditor(const views::TableModel& flowList, const domain::ContactList& groups,
               MarketingActions& store, Dialogs& dialogs, QWidget* parent = nullptr);

    Mode GetMode() const { return modifyRow_ ? Mode::Modify : Mode::Add; }

    // The editor's state items (what confirm stores).
    const std::string& Kind() const { return kind_; }
    const std::string& Content() const { return content_; }
    const std::string& Action() const { return action_; }

  private:
    void ChooseRedPacket();
    void ChooseMessage();
    void ChooseReply();
    void ChooseInvite();
    void RefillChooser();
    void SetChooserTicks(bool ticked);
    void ChoosePicture();
    void Confirm();
    void ReplaySelectedRow(std::size_t row);

    const views::TableModel& flowList_;
    const domain::ContactList& groups_;
    MarketingActions& store_;
    Dialogs& dialogs_;
    std::optional<std::size_t> modifyRow_;

    std::string kind_;
    std::string content_;
    std::string action_;

    QPushButton* redPacketButton_;
    QPushButton* messageButton_;
    QGroupBox* keywordGroup_;
    QLineEdit* keywordBox_;
    QLabel* nextLabel_;
    QPushButton* inviteButton_;
    QPushButton* replyButton_;
    QGroupBox* replyGroup_;
    QPlainTextEdit* replyBox_;
    QGroupBox* inviteGroup_;
    QTableView* chooser_;
    QStandardItemModel* chooserModel_;
};

}  // namespace wxp::gui
